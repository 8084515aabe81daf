# Run by cpack after it built the .deb (CPACK_POST_BUILD_SCRIPTS). CPack gives every package with
# libraries below /usr/lib maintainer scripts that run ldconfig; ours lie in a folder of their
# own that the loader's cache never reads, and a postrm would keep the package in dpkg's database
# after `dpkg -r`. CPack's strip also leaves the compiler's notes (.comment, .note), which the
# programs never read. Rebuilds each package without both.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(GLOB_RECURSE binaries "${tree}/usr/bin/*" "${tree}/usr/lib/*.so")
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${binary}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # The md5sums of the files changed.
  execute_process(COMMAND find usr -type f -exec md5sum {} +
                  WORKING_DIRECTORY "${tree}" OUTPUT_FILE "${tree}/DEBIAN/md5sums"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
