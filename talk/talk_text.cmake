# The companion's plain text code (no Qt): the log-line parse, the lines never shown,
# the command-line splitting and the file encodings. Included by talk/ and by fuzz/talk/, once per
# build tree, so the fuzz build (which has no Qt) links the same sources.
if(NOT TARGET ostreltalk_text)
  set(_talk_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(ostreltalk_text STATIC
    ${_talk_dir}/log_render.h ${_talk_dir}/log_render.cpp
    ${_talk_dir}/command_line.h ${_talk_dir}/command_line.cpp
    ${_talk_dir}/log_file.h ${_talk_dir}/log_file.cpp
    ${_talk_dir}/secret_lines.h ${_talk_dir}/secret_lines.cpp
  )
  target_include_directories(ostreltalk_text PUBLIC ${_talk_dir})
  target_link_libraries(ostreltalk_text PUBLIC ostrel_core ostrel_common_cfg)
endif()
