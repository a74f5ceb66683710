# The Windows build (cross-built with cmake/mingw-w64.cmake, or native MinGW-w64).

# Unicode everywhere: every Windows call the code makes is the wide (UTF-16) one.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# The codec libraries are static archives: link what each one needs in turn (pkg-config's
# private libraries), not only the archive itself.
foreach(codec SPNG LIBDEFLATE TURBOJPEG LIBTIFF GIFLIB WEBP LCMS2)
    set_target_properties(PkgConfig::${codec} PROPERTIES
        INTERFACE_LINK_LIBRARIES "${${codec}_STATIC_LIBRARIES}"
        INTERFACE_LINK_DIRECTORIES "${${codec}_STATIC_LIBRARY_DIRS}"
        INTERFACE_COMPILE_OPTIONS "${${codec}_STATIC_CFLAGS_OTHER}")
endforeach()

# zlib too, where a test finds it itself: MinGW's import library would need zlib1.dll, and
# the codec libraries already link zlib's archive.
set(ZLIB_USE_STATIC_LIBS ON)

if(CMAKE_CROSSCOMPILING)
    # Tests (and GoogleTest's discovery of them) run under Wine.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run)
    # The cross-built Qt runs its tools (moc, uic, rcc) from the build machine's Qt of the
    # same version, Debian's.
    set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "CMake packages of Qt for the build machine")
endif()

# zandrel_windows_resources(TARGET DESCRIPTION): the program icon and version information.
function(zandrel_windows_resources target description)
    set(ZANDREL_RC_NAME ${target})
    set(ZANDREL_RC_DESCRIPTION "${description}")
    set(ZANDREL_RC_ICON ${PROJECT_SOURCE_DIR}/src/app/icons/zandrel.ico)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
