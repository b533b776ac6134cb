# Run by cmake --install: gives the installed files in nodeward_rewritten
# (relative to the prefix) the paths of this installation in place of the
# default ones their sources name. CMAKE_INSTALL_PREFIX is the prefix of the
# install step itself, which --prefix may have changed since the build was
# configured; DESTDIR is where the tree is written, not a part of the paths.
foreach(dir bindir libexecdir)
  if(IS_ABSOLUTE "${nodeward_${dir}}")
    set(full_${dir} "${nodeward_${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${nodeward_${dir}}")
  endif()
endforeach()
foreach(file ${nodeward_rewritten})
  if(IS_ABSOLUTE "${file}")
    set(path "$ENV{DESTDIR}${file}")
  else()
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
  endif()
  file(READ "${path}" text)
  string(REPLACE "/usr/local/libexec/nodeward/" "${full_libexecdir}/nodeward/" text "${text}")
  string(REPLACE "/usr/local/bin/" "${full_bindir}/" text "${text}")
  file(WRITE "${path}" "${text}")
endforeach()
