# Installation and Debian packages. `cmake --install` lays out the desktop: znhost in bin/, the
# platform libraries, the host libraries and the plug-in in lib/znhost/ (found through a RUNPATH
# relative to the binary, so an unpacked tree works wherever it lies), the system settings file in
# /etc/znhost, a desktop entry and an icon. CPack makes one Debian package per component.
set(ZN_PACKAGE_LIBDIR lib/znhost)
set(ZN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

set_target_properties(znhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZN_PACKAGE_LIBDIR}")
set(ZN_DESKTOP_LIBRARIES rtl vcl data grid render zn znCommon znSkin znMOVRTANIK_PLUS)
set_target_properties(${ZN_DESKTOP_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS znhost RUNTIME DESTINATION bin COMPONENT desktop)
install(TARGETS ${ZN_DESKTOP_LIBRARIES} LIBRARY DESTINATION ${ZN_PACKAGE_LIBDIR} COMPONENT desktop
  NAMELINK_SKIP)
install(FILES ${ZN_PACKAGING_DIR}/znhost.ini DESTINATION /etc/znhost COMPONENT desktop)
install(FILES ${ZN_PACKAGING_DIR}/znhost.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES /usr/share/icons/Tango/scalable/mimetypes/x-office-spreadsheet.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME znhost.svg COMPONENT desktop)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/hostapp/scripts/ DESTINATION share/znhost/scripts COMPONENT desktop
  FILES_MATCHING PATTERN "*.zns" PATTERN "README.md")

# The server: znserver, its systemd unit and an example configuration that only root and the
# service user may read (the package's scripts make the user and set the group).
install(TARGETS znserver RUNTIME DESTINATION bin COMPONENT server)
set_target_properties(znserver PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/znserver")
install(TARGETS rtl data LIBRARY DESTINATION lib/znserver COMPONENT server NAMELINK_SKIP)
install(FILES ${CMAKE_SOURCE_DIR}/hostapp/znserver/znserver.service DESTINATION lib/systemd/system
  COMPONENT server)
install(FILES ${CMAKE_SOURCE_DIR}/hostapp/znserver/znserver.conf DESTINATION /etc/znserver
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ COMPONENT server)

# Debian asks for a copyright file and a changelog compressed at the highest level in every
# package's documentation folder.
add_custom_target(zn_package_docs ALL)
function(zn_package_docs component package)
  set(ZN_DEB_PACKAGE ${package})
  set(plain ${CMAKE_BINARY_DIR}/packaging/${package}/changelog.Debian)
  configure_file(${ZN_PACKAGING_DIR}/changelog.in ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND sh -c "gzip -9nc '${plain}' > '${plain}.gz'" DEPENDS ${plain} VERBATIM)
  add_custom_target(zn_package_docs_${package} DEPENDS ${plain}.gz)
  add_dependencies(zn_package_docs zn_package_docs_${package})
  install(FILES ${ZN_PACKAGING_DIR}/copyright ${plain}.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()
zn_package_docs(desktop znhost)
zn_package_docs(server znserver)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME znhost)
set(CPACK_PACKAGE_VENDOR "znMOVRTANIK_PLUS developers")
set(CPACK_PACKAGE_CONTACT "znMOVRTANIK_PLUS developers <packages@znmovrtanik.invalid>")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop server)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies are computed; the private library folder is searched for ours.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib ${CMAKE_BINARY_DIR}/hostapp)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME znhost)
set(CPACK_DEBIAN_DESKTOP_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
  "operating periods of short-term wealth-management products\nThe fund-accounting desktop with the operating-period module: it lists, views,\ncreates, deletes, exports and prints the operating periods of short-term\nwealth-management products, one list per account set, with an embedded\nbusiness server for one person's own store, or logged in to znserver.")
# What no library links but the desktop needs: the Song typeface the forms are drawn in, the font
# configuration that finds it, and the locale data for system messages in the user's language.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "fonts-arphic-gbsn00lp, fontconfig, libc-l10n, locales")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA ${ZN_PACKAGING_DIR}/desktop/conffiles)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME znserver)
set(CPACK_DEBIAN_SERVER_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "business server of the operating-period desktops\nThe service the fund-accounting desktops (znhost --server) log in to over\nHTTPS: it alone holds the store's credentials (SQLite or PostgreSQL), checks\nevery user's password and rights, and several instances may serve one\nPostgreSQL database. Users and rights are managed with znserver's commands.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  "${ZN_PACKAGING_DIR}/server/conffiles;${ZN_PACKAGING_DIR}/server/postinst;${ZN_PACKAGING_DIR}/server/postrm")

include(CPack)
