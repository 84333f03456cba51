// The readers of link data: what each format yields, and what it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "site/Lecteurs.h"

namespace sm::site {
namespace {

using Aretes = std::vector<std::tuple<std::string, std::string, double>>;

struct Resultat {
    Aretes aretes;
    BilanLecture bilan;
};

Resultat Lit(const std::string& texte, OptionsLecture o = {}) {
    std::istringstream in(texte);
    Resultat r;
    r.bilan = LitAretesFlux(in, "f", o, [&](const AreteLue& a) {
        r.aretes.emplace_back(std::string(a.Source), std::string(a.Cible), a.Poids);
    });
    return r;
}

// The text in UTF-16 with its byte order mark, as a spreadsheet's "Unicode
// text" is saved.
std::string Utf16(const std::string& utf8, bool grosBoutiste) {
    std::u16string u;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t v = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) v = v << 6 | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(n);
        if (v >= 0x10000) {
            u += char16_t(0xD800 + ((v - 0x10000) >> 10));
            u += char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
            u += char16_t(v);
        }
    }
    std::string r;
    for (char16_t x : std::u16string(1, u'\uFEFF') + u) {
        const char hi = char(x >> 8), lo = char(x & 0xFF);
        r += grosBoutiste ? hi : lo;
        r += grosBoutiste ? lo : hi;
    }
    return r;
}

std::string Refus(const std::string& texte, OptionsLecture o = {}) {
    try {
        Lit(texte, o);
    } catch (const ErreurLecture& e) {
        return e.what();
    }
    return "(accepted)";
}

const char* kGraphml = R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="d0" for="node" attr.name="url" attr.type="string"/>
  <key id="d1" for="edge" attr.name="weight" attr.type="double"/>
  <graph edgedefault="directed">
    <edge source="n0" target="n1"><data key="d1">2.5</data></edge>
    <node id="n0"><data key="d0">http://a.org/</data></node>
    <node id="n1"><data key="d0">http://a.org/<![CDATA[x]]>&#x3f;&amp;<b>=</b></data></node>
    <node id="n2"/>
    <edge source="n1" target="n0"/>
    <edge source="n1" target="n2"/>
    <edge source="n1" target="n9"/>
  </graph>
</graphml>
)";

const char* kGexf = R"(<?xml version="1.0" encoding="UTF-8"?>
<gexf xmlns="http://gexf.net/1.3" version="1.3">
  <graph defaultedgetype="directed">
    <attributes class="node"><attribute id="0" title="URL" type="string"/></attributes>
    <nodes>
      <node id="0" label="Home"><attvalues><attvalue for="0" value="http://a.org/"/></attvalues></node>
      <node id="1" label="http://a.org/y"/>
    </nodes>
    <edges>
      <edge id="0" source="0" target="1" weight="3"/>
      <edge id="1" source="1" target="0"/>
    </edges>
  </graph>
</gexf>
)";

TEST(Lecteurs, EachFormatYieldsItsLinks) {
    struct Cas {
        const char* nom;
        std::string texte;
        OptionsLecture options;
        FormatAretes format;
        Aretes attendu;
    };
    const Cas cas[] = {
        {"csv, comma", "source,target\nhttp://a/,http://b/\n", {}, FormatAretes::Csv, {{"http://a/", "http://b/", 1}}},
        {"csv, names in any case, semicolon, weight",
         "From ; To;Count\r\nhttp://a/;http://b/;3\nhttp://a/;\"http://c/;x\";\n",
         {},
         FormatAretes::Csv,
         {{"http://a/", "http://b/", 3}, {"http://a/", "http://c/;x", 1}}},
        {"csv, tab, columns by option",
         "id\tpage\tlinks to\tw\n1\thttp://a/\thttp://b/\t0.5\n",
         {FormatAretes::Auto, "PAGE", "links to", "w"},
         FormatAretes::Csv,
         {{"http://a/", "http://b/", 0.5}}},
        {"csv, byte order mark, empty lines, comma wins a tie",
         "\xEF\xBB\xBFsource;x,target\n\nhttp://a/,b\n",
         {FormatAretes::Auto, "source;x"},
         FormatAretes::Csv,
         {{"http://a/", "b", 1}}},
        {"inlinks",
         "Type,Source,Destination,Anchor,Status Code\n"
         "Hyperlink,http://a/,http://b/,Home,200\n"
         "Image,http://a/,http://a/logo.png,,200\n"
         "HYPERLINK,http://b/,http://a/,\"x, y\",200\n"
         "Canonical,http://b/,http://b/,,200\n",
         {},
         FormatAretes::Inlinks,
         {{"http://a/", "http://b/", 1}, {"http://b/", "http://a/", 1}}},
        {"graphml, an edge before its nodes, a node without url", kGraphml, {}, FormatAretes::GraphML,
         {{"http://a.org/x?&=", "http://a.org/", 1}, {"http://a.org/x?&=", "n2", 1}, {"http://a.org/", "http://a.org/x?&=", 2.5}}},
        {"gexf, url attribute then label", kGexf, {}, FormatAretes::Gexf,
         {{"http://a.org/", "http://a.org/y", 3}, {"http://a.org/y", "http://a.org/", 1}}},
        {"inlinks, semicolon", "Type;Source;Destination;Anchor\nHyperlink;http://a/;http://b/;x,y\n", {},
         FormatAretes::Inlinks, {{"http://a/", "http://b/", 1}}},
        {"inlinks, tab, under a title line", "\"All Inlinks\"\r\nType\tSource\tDestination\r\nHyperlink\thttp://a/\thttp://b/\r\n",
         {}, FormatAretes::Inlinks, {{"http://a/", "http://b/", 1}}},
        {"csv under a title line", "Links of my site\nsource;target\nhttp://a/;http://b/\n", {}, FormatAretes::Csv,
         {{"http://a/", "http://b/", 1}}},
        {"csv, cells guarded by a spreadsheet tool", "source,target\n\"'=a\",'-b\n", {}, FormatAretes::Csv,
         {{"=a", "-b", 1}}},
        // What wget2 1.99.1 --stats-site=csv:FILE wrote for a small site (the
        // fourth row moved below its child, as threads may write them).
        {"wget2",
         "ID,ParentID,URL,Status,Link,Method,Size,SizeDecompressed,TransferTime,ResponseTime,Encoding,Verification\n"
         "1,0,http://127.0.0.1:8765/,200,1,1,157,157,21,16,0,0\n"
         "2,1,http://127.0.0.1:8765/a.html,200,1,1,109,109,1,1,0,0\n"
         "3,1,http://127.0.0.1:8765/sub/b.html,200,1,1,51,51,4,4,0,0\n"
         "5,4,http://127.0.0.1:8765/index.html,200,1,1,157,157,1,1,0,0\n"
         "4,1,http://127.0.0.1:8765/x y.html,200,1,1,109,109,2,2,0,0\n"
         "6,2,http://127.0.0.1:8765/missing.html,404,1,1,335,335,0,0,0,0\n"
         "7,9,http://127.0.0.1:8765/orphan.html,200,1,1,335,335,0,0,0,0\n",
         {}, FormatAretes::Wget2,
         {{"http://127.0.0.1:8765/", "http://127.0.0.1:8765/a.html", 1},
          {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/sub/b.html", 1},
          {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/x y.html", 1},
          {"http://127.0.0.1:8765/a.html", "http://127.0.0.1:8765/missing.html", 1},
          {"http://127.0.0.1:8765/x y.html", "http://127.0.0.1:8765/index.html", 1}}},
        {"relative URLs against --base", "source,target\n/library/os.html,sys.html\n../x,//other.org/y\n",
         {FormatAretes::Auto, "", "", "", "https://docs.python.org/3/"}, FormatAretes::Csv,
         {{"https://docs.python.org/library/os.html", "https://docs.python.org/3/sys.html", 1},
          {"https://docs.python.org/x", "https://other.org/y", 1}}},
    };
    for (const Cas& c : cas) {
        const Resultat r = Lit(c.texte, c.options);
        EXPECT_EQ(r.aretes, c.attendu) << c.nom;
        EXPECT_EQ(r.bilan.Format, c.format) << c.nom;
    }
}

// A spreadsheet's "Unicode text" (UTF-16, either byte order) and UTF-8 with
// a byte order mark read as the same UTF-8, characters outside the first
// plane included, and across the converter's 64 KiB blocks.
TEST(Lecteurs, UnicodeTextReadsAsUtf8) {
    std::string texte = "\"Report\"\nsource\ttarget\n";
    const Aretes attendu1 = {{"http://caf\xC3\xA9.fr/\xF0\x9F\x98\x80", "http://a/\xE2\x82\xAC", 1}};
    Aretes attendu;
    for (int k = 0; k < 3000; ++k) {
        texte += "http://caf\xC3\xA9.fr/\xF0\x9F\x98\x80\thttp://a/\xE2\x82\xAC\r\n";
        attendu.push_back(attendu1[0]);
    }
    for (const std::string& entree : {Utf16(texte, false), Utf16(texte, true), "\xEF\xBB\xBF" + texte}) {
        const Resultat r = Lit(entree);
        EXPECT_EQ(r.aretes, attendu);
        EXPECT_EQ(r.bilan.Notes, std::vector<std::string>{"f:1: \"Report\" skipped: a title line above the header"});
    }
    // GraphML saved in UTF-16, its declaration saying so.
    const Resultat x = Lit(Utf16(std::string("<?xml version='1.0' encoding='UTF-16'?>") + (kGexf + 38), false));
    EXPECT_EQ(x.aretes, (Aretes{{"http://a.org/", "http://a.org/y", 3}, {"http://a.org/y", "http://a.org/", 1}}));
    // A lone surrogate and a last odd byte become U+FFFD.
    const Resultat m = Lit(Utf16("source,target\nhttp://a/,http://b/", false) + std::string("\x00\xD8/\x00x", 5));
    EXPECT_EQ(m.aretes, (Aretes{{"http://a/", "http://b/\xEF\xBF\xBD/\xEF\xBF\xBD", 1}}));
}

// What the files say of their pages: wget2's status, a GraphML or GEXF
// node's label or title beside its URL; and the pages files.
TEST(Lecteurs, PagesAreHandedOverWithWhatTheFileSaysOfThem) {
    using Pages = std::vector<std::tuple<std::string, std::string, std::string, int>>;
    auto lit = [](const std::string& texte, bool pages) {
        Pages r;
        std::istringstream in(texte);
        const RecoitPage recoit = [&](const PageLue& p) {
            r.emplace_back(std::string(p.Url), std::string(p.Titre), std::string(p.Type), p.Statut);
        };
        if (pages) LitPagesFlux(in, "p", recoit);
        else LitAretesFlux(in, "f", {}, [](const AreteLue&) {}, recoit);
        return r;
    };
    EXPECT_EQ(lit("ID,ParentID,URL,Status\n1,0,http://a/,200\n2,1,http://a/x,404\n", false),
              (Pages{{"http://a/", "", "", 200}, {"http://a/x", "", "", 404}}));
    EXPECT_EQ(lit(kGexf, false), (Pages{{"http://a.org/", "Home", "", 0}}));
    EXPECT_EQ(lit("<graphml><key id='u' for='node' attr.name='url'/><key id='t' for='node' attr.name='title'/><graph>"
                  "<node id='a'><data key='u'>http://a/</data><data key='t'>A &amp; B</data></node>"
                  "<node id='b'><data key='u'>http://b/</data></node></graph></graphml>",
                  false),
              (Pages{{"http://a/", "A & B", "", 0}}));

    // Our crawler's pages.csv, before and after its title column; a server's
    // content type guarded as text reads as it came.
    EXPECT_EQ(lit("url,status,content_type,depth,bytes,time_ms,redirect_target,error,canonical\n"
                  "http://a/,200,text/html,0,10,1,,,\nhttp://a/b,,,1,,,,\"disallowed by robots.txt\",\n",
                  true),
              (Pages{{"http://a/", "", "text/html", 200}, {"http://a/b", "", "", 0}}));
    EXPECT_EQ(lit("url,status,content_type,depth,bytes,time_ms,redirect_target,error,canonical,title\n"
                  "http://a/,200,\"'=HYPERLINK(\"\"http://x/\"\")\",0,10,1,,,,\"Home, sweet\"\n",
                  true),
              (Pages{{"http://a/", "Home, sweet", "=HYPERLINK(\"http://x/\")", 200}}));
    // An SEO crawler's "internal" export: a title line, semicolons, the
    // textual Status beside the Status Code, in UTF-16.
    EXPECT_EQ(lit(Utf16("\"Internal - All\"\r\n\"Address\";\"Content Type\";\"Status Code\";\"Status\";\"Title 1\"\r\n"
                        "\"https://a/\";\"text/html; charset=utf-8\";\"301\";\"Moved Permanently\";\"\"\r\n"
                        "\"https://a/p\";\"text/html\";\"200\";\"OK\";\"P\xC3\xA9\"\r\n",
                        false),
                  true),
              (Pages{{"https://a/", "", "text/html; charset=utf-8", 301}, {"https://a/p", "P\xC3\xA9", "text/html", 200}}));
    // The reduction report and cells.csv have a url column too.
    EXPECT_EQ(lit("column,row,page,url,island\n1,1,3,\"'=HYPERLINK(1)\",0\n", true), (Pages{{"=HYPERLINK(1)", "", "", 0}}));
    EXPECT_THROW(lit("page,title\nhttp://a/,A\n", true), ErreurLecture);
}

TEST(Lecteurs, SkippedRowsAreCountedByCause) {
    const Resultat i = Lit("Type,Source,Destination\nImage,a,b\nImage,a,c\nCSS,a,d\nHyperlink,a,\nHyperlink,a,e\n");
    EXPECT_EQ(i.bilan.Lignes, 5u);
    EXPECT_EQ(i.bilan.Ignorees, (std::map<std::string, std::size_t>{{"type Image", 2}, {"type CSS", 1}, {"empty URL", 1}}));
    const Resultat g = Lit(kGraphml);
    EXPECT_EQ(g.bilan.Ignorees, (std::map<std::string, std::size_t>{{"edge naming an unknown node", 1}}));
    // A hostile file cannot grow the list of causes without bound.
    std::string beaucoup = "Type,Source,Destination\n";
    for (int k = 0; k < 1000; ++k) beaucoup += "T" + std::to_string(k) + ",a,b\n";
    EXPECT_LE(Lit(beaucoup).bilan.Ignorees.size(), 33u);
}

TEST(Lecteurs, RefusalsNameTheFileAndLine) {
    struct Cas {
        std::string texte;
        OptionsLecture options;
        std::string debut;
    };
    const Cas cas[] = {
        {"", {FormatAretes::Csv}, "f:1: empty file"},
        {"a,b\nx,y\n", {}, "f:1: no source column"},
        {"source,b\nx,y\n", {}, "f:1: no target column"},
        {"source,target\nx,y\n", {FormatAretes::Csv, "", "", "poids"}, "f:1: no column named poids"},
        {"source,target\nx,y\nx,y,z\n", {}, "f:3: expected 2 cells as in the header, found 3"},
        {"source,target,weight\nx,y,-1\n", {}, "f:2: the weight is not a number >= 0: \"-1\""},
        {"source,target,weight\nx,y,abc\n", {}, "f:2: the weight is not a number >= 0"},
        {"source,target,weight\nx,y,inf\n", {}, "f:2: the weight is not a number >= 0"},
        {"source,target\nx,\"y\n", {}, "f:2: quoted field not closed"},
        {"Source,Destination\nx,y\n", {FormatAretes::Inlinks}, "f:1: expected a header starting Type,Source,Destination"},
        {"ID,URL\n1,x\n", {FormatAretes::Wget2}, "f:1: expected a header starting ID,ParentID,URL"},
        {"All Inlinks\n", {FormatAretes::Inlinks}, "f:1: expected a header starting Type,Source,Destination"},
        {"<graphml><node id='a'></graphml>", {}, "f:1: XML: "},
        {"<gexf><graph><edges><edge source='a' target='b' weight='x'/></edges></graph></gexf>", {}, "f:1: the weight"},
        {"<html/>", {FormatAretes::GraphML}, "f:1: expected a <graphml> document, found <html>"},
        {"<?xml version='1.0'?>\n<!DOCTYPE g SYSTEM 'http://127.0.0.1:1/x.dtd'>\n<graphml>&ext;</graphml>", {},
         "f:3: XML: "},
        // A declared entity in the text of a URL would be dropped, and the
        // page merged with http://ex.org/.
        {"<!DOCTYPE graphml [<!ENTITY h 'home'>]>\n<graphml><key id='u' for='node' attr.name='url'/><graph>\n"
         "<node id='a'><data key='u'>http://ex.org/<b>&h;</b></data></node>\n</graph></graphml>",
         {}, "f:3: the entity reference &h; is not read in element text"},
        {"<!DOCTYPE graphml [<!ENTITY w '2'>]>\n<graphml><key id='w' for='edge' attr.name='weight'/><graph>\n"
         "<node id='a'/><node id='b'/>\n<edge source='a' target='b'><data key='w'>1&w;</data></edge></graph></graphml>",
         {}, "f:4: the entity reference &w;"},
    };
    for (const Cas& c : cas) {
        const std::string m = Refus(c.texte, c.options);
        EXPECT_EQ(m.substr(0, c.debut.size()), c.debut) << "got: " << m;
    }
}

}  // namespace
}  // namespace sm::site
