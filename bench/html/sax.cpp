// Measurement behind the choice of HTML parser: libxml2 in push mode with SAX
// callbacks (no tree), 16 KiB chunks. Usage: sax HUGE(0|1) REPEATS FILES...
#include <libxml/HTMLparser.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
struct U{size_t n=0;};
// Receives the parser context itself as c, because run passes no user data, and reaches the
// counter through _private. atts alternates names and values up to a null, and is null for a tag
// without attributes.
static void start(void* c,const xmlChar* name,const xmlChar** atts){ auto* ctxt=(htmlParserCtxtPtr)c; U* u=(U*)ctxt->_private;
  if(!xmlStrcasecmp(name,BAD_CAST"a")||!xmlStrcasecmp(name,BAD_CAST"area")) for(int i=0;atts&&atts[i];i+=2) if(!xmlStrcasecmp(atts[i],BAD_CAST"href")){u->n++; if(getenv("P")) fprintf(stderr,"%s\n",atts[i+1]);}}
static size_t run(const std::string& s,int opts,size_t chunk){
  // Callbacks left null are skipped, so no tree is built.
  htmlSAXHandler sax; memset(&sax,0,sizeof sax); sax.startElement=start; sax.initialized=0;
  U u; htmlParserCtxtPtr c=htmlCreatePushParserCtxt(&sax,nullptr,nullptr,0,"http://x/",XML_CHAR_ENCODING_NONE);
  // Must precede the first chunk, since start dereferences _private.
  c->_private=&u; htmlCtxtUseOptions(c,opts);
  // The last chunk is shorter: 40000 bytes go as 16384, 16384 and 7232.
  for(size_t i=0;i<s.size();i+=chunk) htmlParseChunk(c,s.data()+i,(int)std::min(chunk,s.size()-i),0);
  // The final call with terminate set makes the parser finish what it still buffers, before the
  // count is read.
  htmlParseChunk(c,nullptr,0,1); htmlFreeParserCtxt(c); return u.n;}
int main(int argc,char**argv){ int huge=atoi(argv[1]); int reps=atoi(argv[2]); std::vector<std::string> docs; size_t bytes=0;
  for(int i=3;i<argc;i++){std::ifstream f(argv[i],std::ios::binary);std::stringstream ss;ss<<f.rdbuf();docs.push_back(ss.str());bytes+=docs.back().size();}
  int opts=HTML_PARSE_RECOVER|HTML_PARSE_NOERROR|HTML_PARSE_NOWARNING|HTML_PARSE_NONET|(huge?XML_PARSE_HUGE:0);
  size_t links=0; auto t0=std::chrono::steady_clock::now();
  for(int r=0;r<reps;r++){links=0; for(auto&d:docs) links+=run(d,opts,16384);}
  double s=std::chrono::duration<double>(std::chrono::steady_clock::now()-t0).count();
  // For example, 50000000 bytes over 4 passes in 2 s give 0.500 s per pass and 100.0 MB/s.
  printf("sax huge=%d docs=%zu bytes=%zu links=%zu time/pass=%.3f s MB/s=%.1f\n",huge,docs.size(),bytes,links,s/reps,bytes*reps/s/1e6);}
