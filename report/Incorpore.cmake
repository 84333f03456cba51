# Run at build time (cmake -P): turns the page's files into one C++ source, so
# that the program carries its report page and never reads it from disk.
#   -DSORTIE=generated.cpp -DFICHIERS="a.html;b.css;c.js"
# Each file NAME.EXT becomes `const std::string_view sm::report::page::NAME_EXT`.
set(texte "// Generated from report/page at build time; edit the page files, not this.\n")
string(APPEND texte "#include <string_view>\n\nnamespace sm::report::page {\n")
foreach(fichier IN LISTS FICHIERS)
  get_filename_component(nom "${fichier}" NAME)
  string(MAKE_C_IDENTIFIER "${nom}" identifiant)
  file(READ "${fichier}" hex HEX)
  string(LENGTH "${hex}" longueur)
  math(EXPR octets "${longueur} / 2")
  # Bytes as 0x.. initialisers: the text needs no escaping and keeps every byte.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  string(APPEND texte "namespace {\nconst unsigned char octets_${identifiant}[] = {\n${hex}0};\n}  // namespace\n")
  string(APPEND texte "extern const std::string_view ${identifiant}(reinterpret_cast<const char*>(octets_${identifiant}), ${octets});\n")
endforeach()
string(APPEND texte "}  // namespace sm::report::page\n")
# Written only when it changes, so an unchanged page does not rebuild the library.
if(EXISTS "${SORTIE}")
  file(READ "${SORTIE}" ancien)
  if(ancien STREQUAL texte)
    return()
  endif()
endif()
file(WRITE "${SORTIE}" "${texte}")
