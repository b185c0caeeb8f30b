# Installing the programs like any desktop program, and the Debian package built from that:
#   cmake --install build/release --prefix ~/.local     (or /usr/local, as root)
#   cd build/release && cpack -G DEB                      (nocta_<version>_<arch>.deb)
include(GNUInstallDirs)

set(nocta_programs nocta nocta-camsim)
if(TARGET nocta-cli)
    list(APPEND nocta_programs nocta-cli)
endif()
if(TARGET noctad)
    list(APPEND nocta_programs noctad)
    # The line service's unit, an example configuration and the alerting rules.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/noctad/noctad.service
            DESTINATION lib/systemd/system)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/noctad/noctad.ini
                  ${PROJECT_SOURCE_DIR}/packaging/noctad/noctad-rules.yml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nocta)
endif()
install(TARGETS ${nocta_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nocta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nocta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nocta)

# The manual pages, with the project's version, compressed as Debian keeps them.
set(nocta_man_pages)
foreach(program ${nocta_programs})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND gzip -9nc ${page} > ${page}.gz
                       DEPENDS ${page}
                       COMMENT "Compressing the manual page of ${program}")
    list(APPEND nocta_man_pages ${page}.gz)
endforeach()
add_custom_target(nocta_man_pages ALL DEPENDS ${nocta_man_pages})
install(FILES ${nocta_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nocta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Control panel for a night-vision TV camera on a serial line, with a virtual camera")
set(CPACK_PACKAGE_CONTACT "Nocta developers <nocta@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The programs without their debugging information (the release build has it, for profiling).
set(CPACK_STRIP_FILES ON)
# The Debian 12 packages of the Qt and OpenCV libraries the programs link, the platform plugins
# without which a Qt window cannot open, and Qt's own texts in Russian for its dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), libqt6network6 (>= 6.4), libqt6httpserver6 (>= 6.4), libprometheus-cpp-core1.0, libopencv-core406, libopencv-imgproc406, qt6-qpa-plugins (>= 6.4), qt6-translations-l10n (>= 6.4), libc6, libstdc++6")
include(CPack)
