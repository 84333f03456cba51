// The vector loops of the fast bridging, written once for both forms of
// eight-lane vectors: PontsFaibles.cpp includes this file in one namespace per
// instruction set, after bringing in that set's vector form (v8, m8 and their
// helpers).

// The bridged pairs of every entry of rows u, eight entries at a time: a
// running maximum of the points strictly between decides each n, as the walks
// do (a maximum reaches the mean exactly when some point does).
void MarquePonts(TravailPonts& w) {
    const v8 zero = Diffuse(0.0), demi = Diffuse(0.5);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); v += 8) {
            const v8 fa = Charge(&w.f[u + kHaut][v + kDecalage]);
            m8 bits = m8{};
            for (int du : {-1, 1})
                for (int dv : {-1, 1}) {
                    const int dir = Direction(du, dv);
                    v8 plusFort = zero;  // of the points strictly between
                    for (int n = 1; n <= 10; ++n) {
                        const v8 fb = Charge(&w.f[u + n * du + kHaut][v + n * dv + kDecalage]);
                        if (n >= 2) {
                            const m8 pont = Diff(fa, zero) & Diff(fb, zero) & SupEg(plusFort, (fb + fa) * demi);
                            bits |= pont & (1LL << (10 * dir + n - 1));
                            plusFort = Choisit(SupEg(plusFort, fb), plusFort, fb);
                        } else {
                            plusFort = fb;
                        }
                    }
                }
            RangeMasque(&w.ponts[u + kHaut][v + kDecalage], bits);
        }
}

// Every point of D, eight at a time, loses its amounts in the order the
// checked way subtracts them: that of the entries a' of the pairs, u' then v'
// ascending, and for each a' that of its offsets. Subtractions do not commute
// in floating point, so this order is what keeps the bits the same. Points do
// not interact, so each is done in one go.
void RetirePonts(const TravailPonts& w, double* l) {
    const v8 centieme = Diffuse(0.005);
    for (int u = 1; u <= 98; ++u)
        for (int v = DebutLigne(u); v <= FinLigne(u); v += 8) {
            // The lanes past the run of D are outside D (no bridge reaches
            // them) and write back what they read.
            double* const px = l + Champ::Brut(u, v);
            v8 x = Charge(px);
            // Pair a, a + n (du, dv) of entries a = [ua, va .. va + 7].
            // Lambdas always inlined: a vector never crosses a call, whose
            // passing would differ between the builds.
            auto retire = [&](int ua, int va, int du, int dv, int n, const m8& bits, const v8& fa)
                              __attribute__((always_inline)) {
                const int dir = Direction(du, dv);
                const m8 pont = BitMis(bits, 10 * dir + n - 1);
                const v8 part = (Charge(&w.f[ua + n * du + kHaut][va + n * dv + kDecalage]) + fa) * centieme;
                x = x - Garde(pont, part);  // x - +0 is x
            };
            // The pairs of a' = X - s (du, dv) that reach X, n = s..10, in the
            // order of the offsets of a': n rising for du > 0, falling for du < 0.
            auto retireDe = [&](int s, int du, int dv) __attribute__((always_inline)) {
                const int ua = u - s * du, va = v - s * dv;
                const m8 bits = ChargeMasque(&w.ponts[ua + kHaut][va + kDecalage]);
                const long long tous = bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] | bits[7];
                if (!((tous >> (10 * Direction(du, dv))) & 0x3FF)) return;
                const v8 fa = Charge(&w.f[ua + kHaut][va + kDecalage]);
                for (int i = s; i <= 10; ++i) retire(ua, va, du, dv, du > 0 ? i : 10 + s - i, bits, fa);
            };
            for (int s = 10; s >= 1; --s) {  // a' above X, u' = u - s, v' ascending
                retireDe(s, 1, 1);
                retireDe(s, 1, -1);
            }
            {  // X's own pairs: p ascending, q = -|p| before q = +|p|
                const m8 bits = ChargeMasque(&w.ponts[u + kHaut][v + kDecalage]);
                const v8 fa = Charge(&w.f[u + kHaut][v + kDecalage]);
                for (int p = -10; p <= 10; ++p)
                    if (p != 0) {
                        retire(u, v, p > 0 ? 1 : -1, -1, std::abs(p), bits, fa);
                        retire(u, v, p > 0 ? 1 : -1, 1, std::abs(p), bits, fa);
                    }
            }
            for (int s = 1; s <= 10; ++s) {  // a' below X, u' = u + s, v' ascending
                retireDe(s, -1, 1);
                retireDe(s, -1, -1);
            }
            Range(px, x);
        }
}
