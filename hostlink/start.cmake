# Start-up (Main) and the filter executable.

add_library(hostlink_start STATIC
  ${CMAKE_CURRENT_LIST_DIR}/start_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plane_budget.cpp
)
target_include_directories(hostlink_start PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hostlink_start PUBLIC hostlink_state platform_core platform_report)

add_library(hostlink_departure STATIC ${CMAKE_CURRENT_LIST_DIR}/host_departure.cpp)
target_include_directories(hostlink_departure PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(hostlink_departure PUBLIC Qt6::Widgets)

# The filter needs the panel, whose folder is read after this one: decide once every
# folder has been read.
set(KEYFADE_HOSTLINK_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
function(keyfade_add_filter_executable)
  if(TARGET panel)
    add_library(hostlink_filter STATIC ${KEYFADE_HOSTLINK_DIR}/filter_start.cpp)
    target_include_directories(hostlink_filter PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(hostlink_filter PUBLIC hostlink_start platform_dbus panel)
    add_executable(keyfade ${KEYFADE_HOSTLINK_DIR}/filter_main.cpp)
    # In bin/ beside the host, whose Filter menu starts the filter found beside itself.
    install(TARGETS keyfade)
    target_link_libraries(keyfade PRIVATE filter_command_line hostlink_filter hostlink_departure keying_idle_threads Qt6::Widgets)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL keyfade_add_filter_executable)
