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
    # Tests run under Wine, with nothing on its search path: each program finds its DLLs
    # beside it, as it will on Windows (below).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/windows/wine)
    # The cross-built Qt runs its tools (moc, uic, rcc) from the build machine's Qt of the
    # same version, Debian's.
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
        OUTPUT_VARIABLE build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${build_multiarch}/cmake CACHE PATH
        "CMake packages of Qt for the build machine")
endif()

# The MinGW runtime DLLs that every program of ours loads (the compiler links them dynamically).
set(ZANDREL_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "the MinGW runtime's ${dll} is not where the compiler says")
    endif()
    get_filename_component(path "${path}" REALPATH)
    list(APPEND ZANDREL_MINGW_RUNTIME_DLLS "${path}")
endforeach()

# Every program of the build gets the DLLs it loads copied beside it once linked: the MinGW
# runtime, and for a program using Qt, Qt's DLLs with the plugins it loads from its own folder
# (the windows and offscreen platforms, the windowsvista style). So a program in the build tree
# runs as it does from the package, and no search path of ours hides a DLL that the package
# would lack. Qt's picture readers (JPEG, GIF, ICO), which the package does not ship since the
# window decodes pictures itself, go only beside the tests that read pictures with Qt as an
# independent reader: those whose property ZANDREL_QT_PICTURE_READERS is on.
function(zandrel_windows_dlls_beside_programs)
    set(folders ${CMAKE_SOURCE_DIR})
    set(programs)
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                list(APPEND programs ${target})
            endif()
        endforeach()
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${subfolders})
    endwhile()
    # Qt's plugins are in the plugins folder beside the bin folder of Qt6Core.dll.
    set(qt_core)
    if(TARGET Qt6::Core)
        set(qt_core $<TARGET_FILE:Qt6::Core>)
    endif()
    # A step of its own after each program is linked (a program's POST_BUILD step can only be
    # added in the folder that made it); copying an unchanged DLL is skipped.
    foreach(program ${programs})
        add_custom_target(${program}_dlls_beside ALL
            COMMAND ${CMAKE_COMMAND} "-DDLLS=${ZANDREL_MINGW_RUNTIME_DLLS};$<TARGET_RUNTIME_DLLS:${program}>"
                "-DQT_CORE=${qt_core}" -DDESTINATION=$<TARGET_FILE_DIR:${program}>
                -DQT_PICTURE_READERS=$<BOOL:$<TARGET_PROPERTY:${program},ZANDREL_QT_PICTURE_READERS>>
                -P ${PROJECT_SOURCE_DIR}/cmake/WindowsDllsBeside.cmake
            DEPENDS ${program}
            COMMENT "The DLLs of ${program} beside it"
            VERBATIM)
    endforeach()
endfunction()
if(CMAKE_CROSSCOMPILING)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zandrel_windows_dlls_beside_programs)
endif()

# zandrel_windows_resources(TARGET DESCRIPTION): the program icon, the manifest and the version
# information.
function(zandrel_windows_resources target description)
    set(ZANDREL_RC_NAME ${target})
    set(ZANDREL_RC_DESCRIPTION "${description}")
    set(ZANDREL_RC_ICON ${PROJECT_SOURCE_DIR}/src/app/icons/zandrel.ico)
    set(ZANDREL_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/zandrel.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in
        ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
