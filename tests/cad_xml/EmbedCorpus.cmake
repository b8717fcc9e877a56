# cmake -DCORPUS_DIR=<dir> -DOUT=<file.cpp> -P EmbedCorpus.cmake
# Writes every file of the corpus folder into a C++ table of byte arrays.
file(GLOB files ${CORPUS_DIR}/*)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(f ${files})
  if(IS_DIRECTORY ${f})
    continue()
  endif()
  get_filename_component(name ${f} NAME)
  file(READ ${f} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  endif()
  string(APPEND arrays "static const unsigned char kData${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${name}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUT}.tmp
"// Generated from the fuzzing corpus; do not edit.
#include <cstddef>

struct XmlCorpusEntry {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

${arrays}
extern const XmlCorpusEntry kXmlCorpus[] = {
${entries}    {nullptr, nullptr, 0},
};
extern const std::size_t kXmlCorpusCount = ${index};
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
