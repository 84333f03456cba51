// Measurement behind the choice of HTML parser: gumbo and libxml2 building a
// tree, counting a[href] and area[href]. Usage: arbres gumbo|xml REPEATS FILES...
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
// Walks the tree with an explicit stack, so deep nesting costs heap and not call stack. The last
// child is popped first, which changes the visiting order but not the count.
static size_t gumboLinks(const std::string& s){
  GumboOutput* o=gumbo_parse_with_options(&kGumboDefaultOptions,s.data(),s.size());
  size_t n=0; std::vector<GumboNode*> st{o->root};
  while(!st.empty()){GumboNode* x=st.back();st.pop_back(); if(x->type!=GUMBO_NODE_ELEMENT && x->type!=GUMBO_NODE_TEMPLATE) continue;
    // Valid only after the type test above: v is a union, and text or comment nodes hold no
    // element there.
    GumboElement& e=x->v.element; if(e.tag==GUMBO_TAG_A||e.tag==GUMBO_TAG_AREA){ if(gumbo_get_attribute(&e.attributes,"href")) n++;}
    for(unsigned i=0;i<e.children.length;i++) st.push_back((GumboNode*)e.children.data[i]);}
  gumbo_destroy_output(&kGumboDefaultOptions,o); return n;}
// Counts without a stack, following children, next and parent pointers; an empty document has no
// root and gives 0.
static size_t xmlLinks(const std::string& s){
  htmlDocPtr d=htmlReadMemory(s.data(),(int)s.size(),"http://x/","UTF-8",HTML_PARSE_RECOVER|HTML_PARSE_NOERROR|HTML_PARSE_NOWARNING|HTML_PARSE_NONET|HTML_PARSE_COMPACT);
  if(!d) return (size_t)-1; size_t n=0; xmlNodePtr x=xmlDocGetRootElement(d);
  xmlNodePtr root=x;
  // Setting P in the environment prints every counted href, inside the timed passes. xmlGetProp
  // returns a copy, hence the xmlFree.
  while(x){ if(x->type==XML_ELEMENT_NODE && (!xmlStrcasecmp(x->name,BAD_CAST"a")||!xmlStrcasecmp(x->name,BAD_CAST"area")) && xmlHasProp(x,BAD_CAST"href")) { n++; if(getenv("P")){xmlChar*h=xmlGetProp(x,BAD_CAST"href"); fprintf(stderr,"%s\n",h); xmlFree(h);} }
    if(x->type==XML_ELEMENT_NODE && x->children){x=x->children;continue;}
    while(x && x!=root && !x->next) x=x->parent;
    // Back at the root the walk ends, so the root's own siblings are not visited.
    if(!x || x==root) break; x=x->next; }
  xmlFreeDoc(d); return n;}
int main(int argc,char**argv){ std::string p=argv[1]; int reps=atoi(argv[2]); std::vector<std::string> docs; size_t bytes=0;
  // Files are read whole before the clock starts, keeping disk time out.
  for(int i=3;i<argc;i++){std::ifstream f(argv[i],std::ios::binary);std::stringstream ss;ss<<f.rdbuf();docs.push_back(ss.str());bytes+=docs.back().size();}
  size_t links=0; auto t0=std::chrono::steady_clock::now();
  // Reset each pass, so the printed total is for one pass.
  for(int r=0;r<reps;r++){links=0; for(auto&d:docs){ size_t n = p=="gumbo"?gumboLinks(d):xmlLinks(d); links+=n; if(argc<=5) std::cerr<<"links "<<n<<"\n";}}
  double s=std::chrono::duration<double>(std::chrono::steady_clock::now()-t0).count();
  printf("%s docs=%zu bytes=%zu links=%zu time/pass=%.3f s  MB/s=%.1f\n",p.c_str(),docs.size(),bytes,links,s/reps,bytes*reps/s/1e6);}
