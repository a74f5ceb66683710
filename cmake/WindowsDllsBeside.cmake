# cmake -DDLLS=... -DQT_CORE=... -DDESTINATION=... -P WindowsDllsBeside.cmake: copies the
# DLLs a Windows program loads into its folder; when Qt's are among them, also the plugins
# Qt loads from the program's folder (in their subfolders, as the package has them).
cmake_minimum_required(VERSION 3.25)
file(COPY ${DLLS} DESTINATION ${DESTINATION})
list(FILTER DLLS INCLUDE REGEX "/Qt6Gui\\.dll$")
if(DLLS AND QT_CORE)
    get_filename_component(qt_bin "${QT_CORE}" DIRECTORY)
    get_filename_component(QT_PLUGINS "${qt_bin}/../plugins" ABSOLUTE)
    foreach(plugin platforms/qwindows.dll platforms/qoffscreen.dll
            styles/qwindowsvistastyle.dll imageformats/qjpeg.dll imageformats/qgif.dll
            imageformats/qico.dll)
        get_filename_component(folder ${plugin} DIRECTORY)
        file(COPY ${QT_PLUGINS}/${plugin} DESTINATION ${DESTINATION}/${folder})
    endforeach()
endif()
