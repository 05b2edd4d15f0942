# The web build's libraries: static archives built by scripts/web-deps.sh into one prefix
# (VARNELLO_WEB_PREFIX), given the same target names the desktop build finds through
# pkg-config, so the engine and game libraries link the same way on both. fontconfig is
# the web's own small stand-in over the shipped font files.
if(NOT VARNELLO_WEB_PREFIX)
  message(FATAL_ERROR "VARNELLO_WEB_PREFIX: the prefix scripts/web-deps.sh printed")
endif()
set(_p "${VARNELLO_WEB_PREFIX}")

function(varnello_web_lib name)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(_libs)
  foreach(l ${A_LIBS})
    list(APPEND _libs "${_p}/lib/lib${l}.a")
  endforeach()
  target_link_libraries(${name} INTERFACE ${_libs} ${A_LINK})
  target_include_directories(${name} INTERFACE ${A_INCLUDES})
endfunction()

varnello_web_lib(SDL2::SDL2 LIBS SDL2 INCLUDES "${_p}/include/SDL2" "${_p}/include")
varnello_web_lib(PkgConfig::FREETYPE LIBS freetype INCLUDES "${_p}/include/freetype2")
varnello_web_lib(PkgConfig::SDL2X LIBS SDL2_ttf SDL2_image SDL2_mixer
  INCLUDES "${_p}/include/SDL2" LINK PkgConfig::FREETYPE SDL2::SDL2)
varnello_web_lib(PkgConfig::PLIST LIBS plist-2.0 INCLUDES "${_p}/include")
varnello_web_lib(PkgConfig::SQLITE LIBS sqlite3 INCLUDES "${_p}/include")

add_library(varnello_web_fontconfig STATIC "${CMAKE_CURRENT_LIST_DIR}/fonts_web.cpp")
target_include_directories(varnello_web_fontconfig PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include")
target_link_libraries(varnello_web_fontconfig PUBLIC PkgConfig::FREETYPE)
add_library(PkgConfig::FONTCONFIG ALIAS varnello_web_fontconfig)

# Line breaking: a stand-in with libunibreak's calls (include/linebreak.h says why).
add_library(varnello_web_unibreak STATIC "${CMAKE_CURRENT_LIST_DIR}/unibreak_web.c")
target_include_directories(varnello_web_unibreak PUBLIC "${CMAKE_CURRENT_LIST_DIR}/include")
add_library(PkgConfig::UNIBREAK ALIAS varnello_web_unibreak)

set(CHIPMUNK_LIB "${_p}/lib/libchipmunk.a")
set(CHIPMUNK_INCLUDE "${_p}/include")
# RapidJSON is headers only: Debian's, copied apart so /usr/include stays out of the search.
file(COPY /usr/include/rapidjson DESTINATION "${CMAKE_BINARY_DIR}/web-include")
set(RAPIDJSON_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
