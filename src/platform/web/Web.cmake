# The web player: the engine built with Emscripten into qxrun.js + qxrun.wasm. The libraries
# Emscripten does not ship come from tools/build-web.sh, under QX_WEB_PREFIX. Desktop layers with
# no browser counterpart are replaced by the files of this folder.
set(QX_WEB_PREFIX "" CACHE PATH "Web builds of SDL2, FreeType, zlib, giflib, SQLite, Dear ImGui and libsndfile")
if(NOT QX_WEB_PREFIX)
    message(FATAL_ERROR "QX_WEB_PREFIX is not set: build the web player with tools/build-web.sh")
endif()
add_compile_options(-Wall -Wextra)

file(GLOB_RECURSE QX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.c)
list(FILTER QX_SOURCES EXCLUDE REGEX "/src/main/|/src/platform/web/Web_Main\\.cpp$")
# Replaced by the browser's layers in platform/web.
list(FILTER QX_SOURCES EXCLUDE REGEX
    "/src/(platform/Platform_(CD|Net|Portal|Media|Decode|FormWindow|PageWindow)|services/(Splash_Video|Support_DLL|RichText_Render))\\.cpp$")

find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# Object files, not an archive: built-in functions register themselves from files nothing else
# refers to, and every one of them must reach the player.
add_library(quillex OBJECT ${QX_SOURCES})
target_include_directories(quillex PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The libraries' headers are system headers: their warnings are not the engine's.
target_include_directories(quillex SYSTEM PRIVATE ${QX_WEB_PREFIX}/include ${QX_WEB_PREFIX}/include/SDL2
    ${QX_WEB_PREFIX}/include/freetype2 ${QX_WEB_PREFIX}/include/imgui ${STB_INCLUDE_DIR})
# Emscripten's C++ runtime catches exceptions only when asked to; the engine relies on them.
target_compile_options(quillex PUBLIC -fexceptions
    $<$<COMPILE_LANGUAGE:CXX>:-include;${CMAKE_CURRENT_LIST_DIR}/Web_Charconv.h>)

add_executable(qxrun ${CMAKE_CURRENT_LIST_DIR}/Web_Main.cpp)
target_link_libraries(qxrun PRIVATE quillex
    ${QX_WEB_PREFIX}/lib/libSDL2.a ${QX_WEB_PREFIX}/lib/libfreetype.a ${QX_WEB_PREFIX}/lib/libgif.a
    ${QX_WEB_PREFIX}/lib/libz.a ${QX_WEB_PREFIX}/lib/libsqlite3.a ${QX_WEB_PREFIX}/lib/libimgui.a
    ${QX_WEB_PREFIX}/lib/libsndfile.a ${QX_WEB_PREFIX}/lib/libvorbisenc.a ${QX_WEB_PREFIX}/lib/libvorbis.a
    ${QX_WEB_PREFIX}/lib/libFLAC.a ${QX_WEB_PREFIX}/lib/libopus.a ${QX_WEB_PREFIX}/lib/libogg.a
    ${QX_WEB_PREFIX}/lib/libmpg123.a ${QX_WEB_PREFIX}/lib/libmp3lame.a)
set(QX_WEB_LINK -fexceptions -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB -sTOTAL_STACK=4MB -Wl,--wrap=pthread_getattr_np -lopenal -lidbfs.js -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=0
    -sEXPORTED_RUNTIME_METHODS=callMain,FS,ENV,addRunDependency,removeRunDependency -sINVOKE_RUN=0 -sMODULARIZE=0
    -sENVIRONMENT=web --js-library ${CMAKE_CURRENT_LIST_DIR}/Web_OpenAL.js)
# Asyncify lets the engine's own loops (the game's, modal windows', splashes') hand control back to
# the browser at every shown frame and wait without freezing the page.
list(APPEND QX_WEB_LINK -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144)
target_link_options(qxrun PRIVATE ${QX_WEB_LINK})
set_target_properties(qxrun PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Web_OpenAL.js)
# The page template beside the player; qxbuild --web fills in the title.
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)
