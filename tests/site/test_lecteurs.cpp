// The readers of link data: what each format yields, and what it refuses.
#include <gtest/gtest.h>

#include <sstream>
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
    };
    for (const Cas& c : cas) {
        const Resultat r = Lit(c.texte, c.options);
        EXPECT_EQ(r.aretes, c.attendu) << c.nom;
        EXPECT_EQ(r.bilan.Format, c.format) << c.nom;
    }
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
