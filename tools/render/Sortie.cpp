#include "tools/render/Sortie.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace sm::rendu {

std::string EncodePng(const Bitmap& image) {
    QImage q(image.Width(), image.Height(), QImage::Format_RGB888);
    if (q.isNull()) throw std::runtime_error("cannot make a picture of that size");
    // QImage pads its rows to 4 bytes; the bitmap does not.
    const std::size_t ligne = std::size_t(image.Width()) * 3;
    for (int y = 0; y < image.Height(); ++y)
        std::memcpy(q.scanLine(y), image.Data() + std::size_t(y) * ligne, ligne);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    if (!q.save(&tampon, "PNG")) throw std::runtime_error("cannot encode a PNG picture");
    return std::string(octets.constData(), std::size_t(octets.size()));
}

namespace {

std::runtime_error ErreurSysteme(const std::string& quoi, const std::filesystem::path& chemin, int code) {
    return std::runtime_error("cannot " + quoi + " " + chemin.string() + ": " + std::strerror(code));
}

}  // namespace

void EcritDans(const std::filesystem::path& dossier, const std::string& nom, const std::string& octets) {
    const std::filesystem::path cible = dossier / nom;
    std::string modele = (dossier / ("." + nom + ".XXXXXX")).string();
    const int fd = mkstemp(modele.data());  // created with O_EXCL, mode 0600
    if (fd < 0) throw ErreurSysteme("create a file in", dossier, errno);
    const std::filesystem::path temporaire = modele;

    const char* p = octets.data();
    std::size_t reste = octets.size();
    int code = 0;
    while (reste > 0) {
        const ssize_t n = ::write(fd, p, reste);
        if (n < 0) {
            if (errno == EINTR) continue;
            code = errno;
            break;
        }
        p += n;
        reste -= std::size_t(n);
    }
    // The usual permissions of a new file, rather than mkstemp's 0600.
    const mode_t masque = ::umask(0);
    ::umask(masque);
    if (code == 0 && ::fchmod(fd, 0666 & ~masque) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && std::rename(temporaire.c_str(), cible.c_str()) != 0) code = errno;
    if (code != 0) {
        ::unlink(temporaire.c_str());
        throw ErreurSysteme("write", cible, code);
    }
}

void RetireDe(const std::filesystem::path& dossier, const std::string& nom) {
    const std::filesystem::path cible = dossier / nom;
    if (::unlink(cible.c_str()) != 0 && errno != ENOENT) throw ErreurSysteme("remove", cible, errno);
}

}  // namespace sm::rendu
