# SPDX-License-Identifier: ISC
# The multipart parse's speed (bench/web/multipart_run.sh prints its figures).
add_executable(multipart_speed ${CMAKE_CURRENT_LIST_DIR}/multipart_speed.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/multipart_bodies.cpp)
target_link_libraries(multipart_speed PRIVATE velquarin-web velquarin_hardening velquarin_warnings)
