# Compiler settings shared by every target of the tree.

if(VELMORA_WINDOWS)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # Static runtime: the programs and DLLs run on a clean Windows without MinGW DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # SSE2 arithmetic instead of x87: with x87 every double-to-int conversion rewrites the
  # FPU control word and floor() goes through the C runtime, about half of a drawing's
  # frame. Every CPU the supported Windows versions run on has SSE2.
  add_compile_options(-msse2 -mfpmath=sse)
  find_package(jsoncpp CONFIG REQUIRED)   # pass -Djsoncpp_DIR=<prefix>/lib/cmake/jsoncpp
  set(VELMORA_JSONCPP jsoncpp_static)
  set(ZLIB_USE_STATIC_LIBS ON)
  find_package(ZLIB REQUIRED)
else()
  option(VELMORA_SANITIZE "Build native code with ASan and UBSan" ON)
  if(VELMORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  set(VELMORA_JSONCPP PkgConfig::JSONCPP)
  find_package(ZLIB REQUIRED)
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# The Windows Release build is what users get (the installers): optimised (-O3, CMake's
# Release flags), compiled with debug information that velmora_split_debug moves out of
# each shipped image into a file beside it for crash analysis.
if(VELMORA_WINDOWS AND CMAKE_BUILD_TYPE STREQUAL "Release")
  set(VELMORA_RELEASE ON)
  add_compile_options(-g)
else()
  set(VELMORA_RELEASE OFF)
endif()

# velmora_split_debug(TARGET): in the Release build the image's debug information goes to
# <image>.debug beside it (objcopy --only-keep-debug) and the image is stripped, with a
# .gnu_debuglink naming that file (and its CRC) for the debugger. Other builds keep
# their debug information inside.
function(velmora_split_debug target)
  if(NOT VELMORA_RELEASE)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Debug information of $<TARGET_FILE_NAME:${target}> into a file of its own"
    VERBATIM)
endfunction()

# The skin archive's password: a build setting, never printed.
set(VELMORA_SKIN_PASSWORD "kelmortaniq" CACHE STRING "Password of the skin archive" )
mark_as_advanced(VELMORA_SKIN_PASSWORD)

# Adds every sub-folder of the current folder, in name order. Each one is a part of
# the build and needs a CMakeLists.txt: a folder without one fails the configure rather
# than dropping what it holds.
function(velmora_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child})
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# Load addresses of the program's own DLLs (Windows target). The linker's default,
# derived from the file name, put them where system DLLs want to load (Sondrel.dll over
# user32.dll, CADEditor.dll over shlwapi.dll), so the loader had to relocate one of each
# pair at every start. These slots, 8 MB each from 0x10800000, are clear of the system
# DLLs of Windows and of Wine (the prefix's DLLs load from 0x60000000 up).
#   velmora_set_image_base(TARGET SLOT)   SLOT 0, 1, 2, ...
function(velmora_set_image_base target slot)
  if(VELMORA_WINDOWS)
    math(EXPR _base "0x10800000 + ${slot} * 0x800000" OUTPUT_FORMAT HEXADECIMAL)
    target_link_options(${target} PRIVATE -Wl,--image-base,${_base})
    velmora_map_image_from_file(${target})
  endif()
endfunction()

# Sections of an image placed at page boundaries in its file (Windows target). With
# the linker's default of 512 bytes Wine cannot map the sections from the file: it
# reads the whole image, debug sections included, into private memory at every start
# (for the editor's program and DLLs 7 MB, 27 MB more in a build with debug
# information). Aligned, the image is mapped from the file like any system DLL: pages
# are shared, read only when touched, and unused debug information costs nothing.
function(velmora_map_image_from_file target)
  if(VELMORA_WINDOWS)
    target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
  endif()
endfunction()

# System DLLs the first paint does not need, delay-loaded (Windows target): the target
# velmora_delay_NAME links an import library made from cmake/delay-load/NAME.def, so the
# image's import table does not name the DLL and the first call maps it. Link it instead
# of NAME everywhere in the product's link lines (a plain NAME anywhere before it would
# win); every call site checks the function first (velmora/win/SystemLibrary.h).
function(velmora_delay_import name)
  set(_def ${CMAKE_SOURCE_DIR}/cmake/delay-load/${name}.def)
  set(_lib ${CMAKE_BINARY_DIR}/delay-load/lib${name}_delay.a)
  add_custom_command(
    OUTPUT ${_lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delay-load
    COMMAND ${CMAKE_DLLTOOL} --input-def ${_def} --output-delaylib ${_lib} -k
    DEPENDS ${_def}
    COMMENT "Delay-load import library of ${name}.dll"
    VERBATIM)
  add_custom_target(velmora_delay_${name}_lib DEPENDS ${_lib})
  add_library(velmora_delay_${name} INTERFACE)
  target_link_libraries(velmora_delay_${name} INTERFACE ${_lib})
  # Headers that declare the functions dllimport make the code call through __imp_NAME
  # only; ld then drops the library's jump stub, NAME, and the slot the delay-load
  # helper starts from stays null (a call to address 0). Asking for every stub keeps them.
  file(STRINGS ${_def} _exports REGEX "^[A-Za-z_][A-Za-z0-9_]*@[0-9]+")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_def})
  foreach(_export IN LISTS _exports)
    target_link_options(velmora_delay_${name} INTERFACE "LINKER:-u,_${_export}")
  endforeach()
  add_dependencies(velmora_delay_${name} velmora_delay_${name}_lib)
endfunction()

if(VELMORA_WINDOWS)
  velmora_delay_import(shell32)
  velmora_delay_import(comctl32)
  velmora_delay_import(shlwapi)
endif()
