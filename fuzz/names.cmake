# The fuzz targets: one per file fuzz/NAME_fuzz.cc, named NAME in
# fuzz_target_names, for the libFuzzer build and the replay of the corpora.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cc)
set(fuzz_target_names)
foreach(source ${fuzz_sources})
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${stem})
  list(APPEND fuzz_target_names ${name})
endforeach()
