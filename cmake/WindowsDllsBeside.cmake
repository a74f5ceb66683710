# cmake -DDLLS=... -DQT_CORE=... -DDESTINATION=... [-DQT_PICTURE_READERS=ON]
#     -P WindowsDllsBeside.cmake
# copies the DLLs a Windows program loads into its folder; when Qt's are among them, also the
# plugins Qt loads from the program's folder (in their subfolders, as the package has them),
# and Qt's picture readers when QT_PICTURE_READERS is on. A picture reader left from an earlier
# build is removed when it is off, so the program runs without them as the package does.
cmake_minimum_required(VERSION 3.25)
file(COPY ${DLLS} DESTINATION ${DESTINATION})
list(FILTER DLLS INCLUDE REGEX "/Qt6Gui\\.dll$")
if(DLLS AND QT_CORE)
    get_filename_component(qt_bin "${QT_CORE}" DIRECTORY)
    get_filename_component(QT_PLUGINS "${qt_bin}/../plugins" ABSOLUTE)
    set(plugins platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll)
    set(picture_readers imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll)
    if(QT_PICTURE_READERS)
        list(APPEND plugins ${picture_readers})
    else()
        file(REMOVE_RECURSE ${DESTINATION}/imageformats)
    endif()
    foreach(plugin ${plugins})
        get_filename_component(folder ${plugin} DIRECTORY)
        file(COPY ${QT_PLUGINS}/${plugin} DESTINATION ${DESTINATION}/${folder})
    endforeach()
endif()
