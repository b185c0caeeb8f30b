# Installing the programs like any desktop program, and the Debian packages built from that:
#   cmake --install build/release --prefix ~/.local     (or /usr/local, as root)
#   cd build/release && cpack -G DEB                      (three packages, below)
# Three packages, so that a headless server takes the service without a desktop:
#   nocta        the panel (Qt Widgets, the platform plugins, Qt's Russian texts)
#   noctad       the line service, its unit, its configuration and its alerting rules
#   nocta-tools  nocta-cli and the virtual camera nocta-camsim
include(GNUInstallDirs)

set(NOCTA_MAINTAINER "Nocta maintainers <maintainers@users.noreply.c-seed-9422a548.example>"
    CACHE STRING "The Maintainer field of the Debian packages: who builds and answers for them")

# program -> package.
set(nocta_programs nocta nocta-camsim)
set(nocta_package_of_nocta nocta)
set(nocta_package_of_nocta-camsim nocta-tools)
if(TARGET nocta-cli)
    list(APPEND nocta_programs nocta-cli)
    set(nocta_package_of_nocta-cli nocta-tools)
endif()
if(TARGET noctad)
    list(APPEND nocta_programs noctad)
    set(nocta_package_of_noctad noctad)
endif()
set(nocta_packages nocta nocta-tools)
if(TARGET noctad)
    list(APPEND nocta_packages noctad)
endif()

foreach(program ${nocta_programs})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${nocta_package_of_${program}})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/nocta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT nocta)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nocta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT nocta)

# Every package has its copyright file and changelog in its own doc directory, as Debian wants.
string(TIMESTAMP nocta_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/packaging/changelog
     "nocta (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Nocta ${PROJECT_VERSION}.\n\n"
     " -- ${NOCTA_MAINTAINER}  ${nocta_changelog_date}\n")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog >
                           ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_target(nocta_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(package ${nocta_packages})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
                  ${PROJECT_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endforeach()

# The manual pages, with the project's version, compressed as Debian keeps them: each program's
# own (section 1, the service's 8) and the service's configuration file's (5).
set(nocta_man_pages)
set(nocta_man_sources)
foreach(program ${nocta_programs})
    if(program STREQUAL noctad)
        list(APPEND nocta_man_sources "noctad.8:noctad" "noctad.ini.5:noctad")
    else()
        list(APPEND nocta_man_sources "${program}.1:${nocta_package_of_${program}}")
    endif()
endforeach()
foreach(entry ${nocta_man_sources})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 name)
    list(GET entry 1 package)
    string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${name})
    set(page ${PROJECT_BINARY_DIR}/man/${name})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${name}.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND gzip -9nc ${page} > ${page}.gz
                       DEPENDS ${page}
                       COMMENT "Compressing the manual page ${name}")
    list(APPEND nocta_man_pages ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT ${package})
endforeach()
add_custom_target(nocta_man_pages ALL DEPENDS ${nocta_man_pages})

if(TARGET noctad)
    set(noctad_packaging ${PROJECT_SOURCE_DIR}/packaging/noctad)
    install(FILES ${noctad_packaging}/noctad.service DESTINATION lib/systemd/system
            COMPONENT noctad)
    install(FILES ${noctad_packaging}/noctad.sysusers DESTINATION lib/sysusers.d
            RENAME noctad.conf COMPONENT noctad)
    # Prometheus reads the rules from here, so not from the doc directory, which a minimal
    # system may leave out.
    install(FILES ${noctad_packaging}/noctad-rules.yml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/noctad COMPONENT noctad)
    # The configuration: /etc/nocta when the prefix is /usr (the package, or a system install
    # as root), PREFIX/etc/nocta otherwise, so an install under ~/.local writes nothing outside
    # it. The prefix is known only when installing, hence the code.
    install(CODE "
        if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
            set(nocta_sysconfdir /etc)
        else()
            set(nocta_sysconfdir \"\${CMAKE_INSTALL_PREFIX}/etc\")
        endif()
        file(INSTALL DESTINATION \"\${nocta_sysconfdir}/nocta\" TYPE FILE
             FILES \"${noctad_packaging}/noctad.ini\")
        " COMPONENT noctad)
    # The package's conffile list and maintainer scripts (the system user, the token file, the
    # service's restart on upgrade and stop on removal).
    file(WRITE ${PROJECT_BINARY_DIR}/packaging/noctad/conffiles "/etc/nocta/noctad.ini\n")
    set(CPACK_DEBIAN_NOCTAD_PACKAGE_CONTROL_EXTRA
        ${PROJECT_BINARY_DIR}/packaging/noctad/conffiles ${noctad_packaging}/postinst
        ${noctad_packaging}/prerm ${noctad_packaging}/postrm)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nocta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NOCTA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${nocta_packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE nocta)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The programs without their debugging information (the release build has it, for profiling).
set(CPACK_STRIP_FILES ON)
# The libraries each package's programs link, as dpkg-shlibdeps finds them, and beside them
# only what no program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_NOCTA_PACKAGE_NAME nocta)
set(CPACK_COMPONENT_NOCTA_DESCRIPTION
    "Control panel for a night-vision TV camera on a serial line
The operator's panel for a monochrome night-vision TV camera on an RS-232
line or an RS-485 bus: its settings, frame download, the traffic log and the
line tests.")
# The platform plugins without which a Qt window cannot open, and Qt's own texts in Russian
# for its dialogs.
set(CPACK_DEBIAN_NOCTA_PACKAGE_DEPENDS "qt6-qpa-plugins (>= 6.4), qt6-translations-l10n (>= 6.4)")
set(CPACK_DEBIAN_NOCTA_PACKAGE_SUGGESTS "nocta-tools")

set(CPACK_DEBIAN_NOCTA-TOOLS_PACKAGE_NAME nocta-tools)
set(CPACK_COMPONENT_NOCTA-TOOLS_DESCRIPTION
    "Command-line tool and virtual camera for Nocta night-vision cameras
nocta-cli runs the panel's transactions from a terminal (readback, commands,
frames, bus scan, profiles, the monitoring check); nocta-camsim is a virtual
camera on a pseudo-terminal for trying either without hardware. No desktop is
needed.")

set(CPACK_DEBIAN_NOCTAD_PACKAGE_NAME noctad)
set(CPACK_DEBIAN_NOCTAD_PACKAGE_SECTION net)
set(CPACK_COMPONENT_NOCTAD_DESCRIPTION
    "Line service for Nocta night-vision cameras
noctad owns a site's camera lines (local serial ports or serial servers), polls
every camera, serves Prometheus metrics and a JSON API, and gives the panel and
the tool a share port on a line it polls. No desktop is needed.")
# systemd-sysusers makes the service's user in the postinst.
set(CPACK_DEBIAN_NOCTAD_PACKAGE_DEPENDS "systemd | systemd-sysusers")
set(CPACK_DEBIAN_NOCTAD_PACKAGE_RECOMMENDS "nocta-tools")
include(CPack)
