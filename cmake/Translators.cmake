# Translators as add-on modules.
#
# Each translator lives in kits/translation/translators/<name>/ and is built
# twice from one static library of its sources:
#   translators/<name>.so          a module the roster loads when needed,
#   translators/<name>.translator  its manifest, written by loading it,
# and the static library itself (lumo_translator_<name>), which tests and
# fuzz targets link to reach the translator without dlopen.
#
#   lumo_add_translator(NAME qoi ID 11 CLASS QOITranslator
#     SOURCES QOITranslator.cpp ... [LIBS PkgConfig::...] [HEADER X.h] [MAKE "expr"]
#     [TRANSLATORS png bmp])
#
# A translator over a codec library gives its LibraryCodec description in
# place of a class: HEADER TiffCodec.h MAKE "new LibraryTranslator(TiffCodec::Description())".
#
# SOURCES are relative to the translator's folder (translators/<NAME>/),
# HEADER defaults to CLASS.h and MAKE to "new CLASS()". A module links only
# its LIBS and the kits' core (liblumokits-core.so), and the static form of the
# TRANSLATORS whose classes it uses itself (an icon's PNG entries decoded by
# the PNG translator), whose headers it then includes by name.

set(LUMO_TRANSLATOR_SOURCE_DIR ${CMAKE_SOURCE_DIR}/kits/translation/translators)
set(LUMO_TRANSLATOR_BINARY_DIR ${CMAKE_BINARY_DIR}/translators)
set(LUMO_TRANSLATOR_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/lumoview/translators)
file(MAKE_DIRECTORY ${LUMO_TRANSLATOR_BINARY_DIR})

# The kits' own private folder, where the installed programs and modules
# find the kits' libraries through their RUNPATH.
set(LUMO_PRIVATE_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/lumoview)
file(RELATIVE_PATH LUMO_TRANSLATOR_DIR_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBDIR}/lumoview/translators)
file(RELATIVE_PATH LUMO_PRIVATE_LIB_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBDIR}/lumoview)
target_compile_definitions(lumokits_core PRIVATE
  LUMO_TRANSLATOR_DIR_FROM_BIN="${LUMO_TRANSLATOR_DIR_FROM_BIN}"
  LUMO_TRANSLATOR_INSTALL_DIR="${CMAKE_INSTALL_FULL_LIBDIR}/lumoview/translators")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${LUMO_PRIVATE_LIB_FROM_BIN}")

# A library with a symbol left for the program to supply would load in one
# program and fail in the next. (clang leaves the sanitizers' runtime to the
# program, so the fuzz tree cannot ask this.)
if(NOT LUMO_FUZZ)
  set(LUMO_NO_UNDEFINED -Wl,-z,defs)
endif()
target_link_options(lumokits_core PRIVATE ${LUMO_NO_UNDEFINED})
target_link_options(lumokits PRIVATE ${LUMO_NO_UNDEFINED})
# The full library finds its core beside it.
set_target_properties(lumokits PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS lumokits_core lumokits LIBRARY DESTINATION ${LUMO_PRIVATE_LIB_DIR} NAMELINK_SKIP)

# Writes a module's manifest at build time.
add_executable(lumo-translator-manifest ${CMAKE_SOURCE_DIR}/kits/translation/manifest/main.cpp)
target_link_libraries(lumo-translator-manifest PRIVATE lumokits_core_internal ${CMAKE_DL_LIBS})

# Every translator's static library, for the targets that link them all, and
# one target that stands for every module and manifest being built.
add_custom_target(lumo_translators ALL)

function(lumo_add_translator)
  cmake_parse_arguments(T "" "NAME;ID;CLASS;HEADER;MAKE" "SOURCES;LIBS;TRANSLATORS" ${ARGN})
  if(NOT T_NAME OR NOT T_ID OR NOT T_SOURCES OR (NOT T_CLASS AND NOT T_MAKE))
    message(FATAL_ERROR "lumo_add_translator: NAME, ID, SOURCES and CLASS (or MAKE) are needed")
  endif()
  if(NOT T_HEADER)
    set(T_HEADER ${T_CLASS}.h)
  endif()
  if(NOT T_MAKE)
    set(T_MAKE "new ${T_CLASS}()")
  endif()
  set(dir ${LUMO_TRANSLATOR_SOURCE_DIR}/${T_NAME})
  list(TRANSFORM T_SOURCES PREPEND ${dir}/)

  set(lib lumo_translator_${T_NAME})
  add_library(${lib} STATIC ${T_SOURCES})
  set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${lib} PUBLIC ${dir})
  list(TRANSFORM T_TRANSLATORS PREPEND lumo_translator_)
  target_link_libraries(${lib} PUBLIC lumokits_core_internal PRIVATE ${T_LIBS} ${T_TRANSLATORS})

  set(entry ${CMAKE_BINARY_DIR}/translator-modules/${T_NAME}Module.cpp)
  file(CONFIGURE OUTPUT ${entry} CONTENT
    "// Generated from lumo_add_translator(${T_NAME}).\n#include <TranslatorModule.h>\n#include \"${T_HEADER}\"\nLUMO_TRANSLATOR_MODULE(${T_ID}, ${T_MAKE})\n")
  set(module ${T_NAME}_translator)
  add_library(${module} MODULE ${entry})
  set_target_properties(${module} PROPERTIES OUTPUT_NAME ${T_NAME} PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${LUMO_TRANSLATOR_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    INSTALL_RPATH "$ORIGIN/..")
  target_link_libraries(${module} PRIVATE ${lib})
  target_link_options(${module} PRIVATE ${LUMO_NO_UNDEFINED})

  set(manifest ${LUMO_TRANSLATOR_BINARY_DIR}/${T_NAME}.translator)
  add_custom_command(OUTPUT ${manifest}
    COMMAND lumo-translator-manifest $<TARGET_FILE:${module}> ${manifest}
    DEPENDS ${module} lumo-translator-manifest
    COMMENT "Writing the manifest of the ${T_NAME} translator"
    VERBATIM)
  add_custom_target(${T_NAME}_translator_manifest DEPENDS ${manifest})
  add_dependencies(lumo_translators ${T_NAME}_translator_manifest)

  install(TARGETS ${module} LIBRARY DESTINATION ${LUMO_TRANSLATOR_INSTALL_DIR})
  install(FILES ${manifest} DESTINATION ${LUMO_TRANSLATOR_INSTALL_DIR})
  set_property(GLOBAL APPEND PROPERTY LUMO_TRANSLATOR_LIBRARIES ${lib})
  set_property(GLOBAL APPEND PROPERTY LUMO_TRANSLATOR_MANIFESTS ${manifest})
endfunction()

# Codec libraries, each linked by its translator alone.
pkg_check_modules(LUMO_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LUMO_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LUMO_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LUMO_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
pkg_check_modules(LUMO_HEIF REQUIRED IMPORTED_TARGET libheif)
# AVIF image sequences, which libheif does not play (it links dav1d itself).
pkg_check_modules(LUMO_DAV1D REQUIRED IMPORTED_TARGET dav1d)
pkg_check_modules(LUMO_JXL REQUIRED IMPORTED_TARGET libjxl libjxl_threads)
pkg_check_modules(LUMO_OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(LUMO_RSVG REQUIRED IMPORTED_TARGET librsvg-2.0 zlib)
pkg_check_modules(LUMO_RAW REQUIRED IMPORTED_TARGET libraw_r)
# Colour spaces a format describes in numbers become profiles through it.
pkg_check_modules(LUMO_LCMS REQUIRED IMPORTED_TARGET lcms2)
# libqoi is a single header (its encoder is compiled into the module).
find_path(LUMO_QOI_INCLUDE_DIR qoi.h REQUIRED)

# The ids are fixed: the save panel's messages carry them.
lumo_add_translator(NAME jpeg ID 1 CLASS JPEGTranslator
  SOURCES JPEGTranslator.cpp LIBS PkgConfig::LUMO_JPEG)
lumo_add_translator(NAME png ID 2 CLASS PNGTranslator
  SOURCES PNGTranslator.cpp ApngFrameSource.cpp LIBS PkgConfig::LUMO_PNG)
lumo_add_translator(NAME gif ID 3 CLASS GIFTranslator SOURCES GIFTranslator.cpp GIFFrameSource.cpp GIFProfile.cpp
  LIBS GIF::GIF)
lumo_add_translator(NAME bmp ID 4 CLASS BMPTranslator SOURCES BMPTranslator.cpp BMPColorSpace.cpp
  LIBS PkgConfig::LUMO_LCMS)
lumo_add_translator(NAME tga ID 5 CLASS TGATranslator SOURCES TGATranslator.cpp)
lumo_add_translator(NAME tiff ID 6 HEADER TiffCodec.h
  MAKE "new LibraryTranslator(TiffCodec::Description())"
  SOURCES TiffDescription.cpp TiffCodec.cpp TiffSampleReader.cpp LIBS PkgConfig::LUMO_TIFF)
lumo_add_translator(NAME webp ID 7 HEADER WebpCodec.h
  MAKE "new LibraryTranslator(WebpCodec::Description())"
  SOURCES WebpDescription.cpp WebpCodec.cpp WebpFrameSource.cpp LIBS PkgConfig::LUMO_WEBP)
lumo_add_translator(NAME heif ID 8 HEADER HeifCodec.h
  MAKE "new LibraryTranslator(HeifCodec::Description())"
  SOURCES HeifDescription.cpp HeifCodec.cpp AvifSequenceFrameSource.cpp IsoSampleTable.cpp
  LIBS PkgConfig::LUMO_HEIF PkgConfig::LUMO_DAV1D)
lumo_add_translator(NAME jxl ID 9 HEADER JxlCodec.h
  MAKE "new LibraryTranslator(JxlCodec::Description())"
  SOURCES JxlDescription.cpp JxlCodec.cpp JxlFrameSource.cpp JxlPoolRunner.cpp LIBS PkgConfig::LUMO_JXL)
lumo_add_translator(NAME netpbm ID 10 CLASS NetpbmTranslator SOURCES NetpbmTranslator.cpp)
lumo_add_translator(NAME qoi ID 11 CLASS QOITranslator SOURCES QOITranslator.cpp)
target_include_directories(lumo_translator_qoi PRIVATE ${LUMO_QOI_INCLUDE_DIR})
# Icons hold PNG and BMP pictures: the two translators decode them.
lumo_add_translator(NAME ico ID 12 CLASS ICOTranslator SOURCES ICOTranslator.cpp
  LIBS lumo_translator_png lumo_translator_bmp)
lumo_add_translator(NAME jpeg2000 ID 13 CLASS JPEG2000Translator SOURCES JPEG2000Translator.cpp
  LIBS PkgConfig::LUMO_OPENJPEG)
lumo_add_translator(NAME svg ID 14 CLASS SVGTranslator SOURCES SVGTranslator.cpp
  LIBS PkgConfig::LUMO_RSVG)
lumo_add_translator(NAME raw ID 15 CLASS CameraRawTranslator
  SOURCES CameraRawTranslator.cpp RawDatastream.cpp TiffLayout.cpp LIBS PkgConfig::LUMO_RAW)

# Every program that lists translators needs the modules beside it; they
# are defined after this file is read.
function(lumo_programs_need_translators)
  foreach(program lumoview lumo-translate lumo-rc lumo_tests)
    if(TARGET ${program})
      add_dependencies(${program} lumo_translators)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumo_programs_need_translators)
