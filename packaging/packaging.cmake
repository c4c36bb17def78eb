# Install rules and the Debian package: the two programs, the menu entry, icons, AppStream data, manual pages,
# the sync timer's user units and the licence in the places a Linux desktop looks for them.
include(GNUInstallDirs)
set(velmora_app_id org.velmora.Velmora)
set(velmora_packaging ${CMAKE_CURRENT_SOURCE_DIR}/packaging)

install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# systemd user units that run velmora-cli sync on a timer (enabled by each user who wants them).
install(FILES ${velmora_packaging}/velmora-sync.service ${velmora_packaging}/velmora-sync.timer
        DESTINATION lib/systemd/user)
if(TARGET velmora)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${velmora_packaging}/${velmora_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${velmora_packaging}/${velmora_app_id}.metainfo.xml
                 ${CMAKE_CURRENT_BINARY_DIR}/packaging/${velmora_app_id}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${velmora_app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES resources/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${velmora_app_id}.svg)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES resources/icons/velmora-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${velmora_app_id}.png)
  endforeach()
endif()

# Manual pages go in compressed, as Debian keeps them.
find_program(GZIP gzip REQUIRED)
foreach(page velmora.1 velmora-cli.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${GZIP} -9 -n -c ${velmora_packaging}/${page} > ${compressed}
    DEPENDS ${velmora_packaging}/${page})
  list(APPEND velmora_man_pages ${compressed})
endforeach()
add_custom_target(velmora_man_pages ALL DEPENDS ${velmora_man_pages})
install(FILES ${velmora_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE ${velmora_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bilibili video downloader that files a media library for Emby")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmora downloads Bilibili videos, single links, whole uploader spaces or favourites lists, and files them\n"
    "as a media library that Emby shows: per video folder an NFO description, the cover and the poster, per part\n"
    "an MP4 file joined by ffmpeg and its danmaku as an ASS subtitle. velmora-cli does the same without a window.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries are found by dpkg-shlibdeps; these are used at run time without being linked: the Qt
# platform and image plugins, the ffmpeg program and a font with the Chinese texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "ffmpeg, qt6-qpa-plugins, qt6-image-formats-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
include(CPack)
