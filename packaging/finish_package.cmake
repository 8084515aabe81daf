# Run by cpack after it built the .deb (CPACK_POST_BUILD_SCRIPTS). CPack gives every package with
# libraries below /usr/lib maintainer scripts that run ldconfig; ours lie in a folder of their
# own that the loader's cache never reads, and a postrm would keep the package in dpkg's database
# after `dpkg -r`. Rebuilds each package without them.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
