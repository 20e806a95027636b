# The host's side of a live update: in process, and end to end through a real bus.
add_library(keyed_photo STATIC ${CMAKE_CURRENT_LIST_DIR}/keyed_photo.cpp)
target_include_directories(keyed_photo PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(keyed_photo PUBLIC keying Qt6::Gui)

add_executable(host_update_bench ${CMAKE_CURRENT_LIST_DIR}/host_update_bench.cpp)
target_link_libraries(host_update_bench PRIVATE keyed_photo pimbrel_host_core keying platform_core)

# Runs itself in a private bus and starts bin/pimbrel-host there.
add_executable(roundtrip_bench ${CMAKE_CURRENT_LIST_DIR}/roundtrip_bench.cpp)
# Plays the filter, so its pass threads sleep when idle as the filter's do.
target_link_libraries(roundtrip_bench PRIVATE keyed_photo keying keying_idle_threads platform_dbus platform_core Qt6::DBus)
add_dependencies(roundtrip_bench pimbrel-host)

# Filter → Color key to alpha to the panel on screen; starts bin/keyfade as the menu does.
add_executable(filter_open_bench ${CMAKE_CURRENT_LIST_DIR}/filter_open_bench.cpp)
target_link_libraries(filter_open_bench PRIVATE keyed_photo pimbrel_host_core keying platform_core)
add_dependencies(filter_open_bench pimbrel-host)
