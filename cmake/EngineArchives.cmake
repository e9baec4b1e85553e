# The two engine archives built from Debian's Wine (scripts/make-engine-archives) and the build
# settings that name them as the built-in engine sources, so that the complete set-up runs on a
# machine without internet.
#
# Contract for the rest of the build:
#   target engine_archives           builds ${CMAKE_BINARY_DIR}/engines/{wine-staging.tar.xz,winecx.tar.gz}
#   QUILLFERN_ENGINE_ARCHIVES_DIR    that folder
#   cache QUILLFERN_STAGING_SOURCE, QUILLFERN_STAGING_SHA256, QUILLFERN_WINECX_SOURCE,
#         QUILLFERN_WINECX_SHA256   the built-in sources, also in the generated BuildPaths.cpp
#
# The archives are reproducible, so their hashes are known at configure time: configure builds them
# once when they are missing or older than the script, and every later rebuild by the target gives
# the same bytes. The target checks that and asks for a new configure when Debian's Wine changed.

# Script mode: compare a freshly built archive with the hash the build was configured with.
if(CMAKE_SCRIPT_MODE_FILE)
  foreach(name IN ITEMS STAGING WINECX)
    if(NOT ${name}_SHA256)
      continue() # the source is not the local archive: nothing to compare
    endif()
    file(SHA256 "${${name}}" actual)
    if(NOT actual STREQUAL "${${name}_SHA256}")
      message(FATAL_ERROR "${${name}} no longer has the SHA-256 the build was configured with "
                          "(${${name}_SHA256}); Debian's Wine has probably changed. Run cmake again.")
    endif()
  endforeach()
  return()
endif()

set(QUILLFERN_ENGINE_ARCHIVES_DIR "${CMAKE_BINARY_DIR}/engines")
set(_engine_script "${PROJECT_SOURCE_DIR}/scripts/make-engine-archives")
set(_engine_staging "${QUILLFERN_ENGINE_ARCHIVES_DIR}/wine-staging.tar.xz")
set(_engine_winecx "${QUILLFERN_ENGINE_ARCHIVES_DIR}/winecx.tar.gz")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_engine_script}")
if(NOT EXISTS "${_engine_staging}" OR NOT EXISTS "${_engine_winecx}"
   OR "${_engine_script}" IS_NEWER_THAN "${_engine_staging}"
   OR "${_engine_script}" IS_NEWER_THAN "${_engine_winecx}")
  message(STATUS "Building the engine archives from Debian's Wine")
  execute_process(
    COMMAND "${_engine_script}" "${QUILLFERN_ENGINE_ARCHIVES_DIR}"
    RESULT_VARIABLE _engine_result
    OUTPUT_VARIABLE _engine_output
    ERROR_VARIABLE _engine_output)
  if(NOT _engine_result EQUAL 0)
    message(FATAL_ERROR "scripts/make-engine-archives failed (install Wine with scripts/install-deps):\n"
                        "${_engine_output}")
  endif()
endif()

# One built-in source: its address defaults to the local archive; while it does, its SHA-256 follows
# that archive. Whoever points the source elsewhere sets the matching hash as well.
function(_quillfern_engine_source name archive description)
  set(local_source "file://${archive}")
  set(QUILLFERN_${name}_SOURCE "${local_source}" CACHE STRING "Built-in download address of the ${description}")
  if(QUILLFERN_${name}_SOURCE STREQUAL local_source)
    file(SHA256 "${archive}" hash)
    set(QUILLFERN_${name}_SHA256 "${hash}" CACHE STRING "SHA-256 of the ${description} archive" FORCE)
  else()
    set(QUILLFERN_${name}_SHA256 "" CACHE STRING "SHA-256 of the ${description} archive")
  endif()
endfunction()

_quillfern_engine_source(STAGING "${_engine_staging}" "Steam engine (Wine Staging, tar.xz)")
_quillfern_engine_source(WINECX "${_engine_winecx}" "game engine (WineCX, tar.gz)")
message(STATUS "Steam engine source: ${QUILLFERN_STAGING_SOURCE} (SHA-256 ${QUILLFERN_STAGING_SHA256})")
message(STATUS "Game engine source: ${QUILLFERN_WINECX_SOURCE} (SHA-256 ${QUILLFERN_WINECX_SHA256})")


# The archives as a build step: rebuilt when the script changes or a file was removed, then checked
# against the configured hashes (only where the source is the local archive).
set(_engine_check_staging "")
if(QUILLFERN_STAGING_SOURCE STREQUAL "file://${_engine_staging}")
  set(_engine_check_staging "${QUILLFERN_STAGING_SHA256}")
endif()
set(_engine_check_winecx "")
if(QUILLFERN_WINECX_SOURCE STREQUAL "file://${_engine_winecx}")
  set(_engine_check_winecx "${QUILLFERN_WINECX_SHA256}")
endif()
add_custom_command(
  OUTPUT "${_engine_staging}" "${_engine_winecx}"
  COMMAND "${_engine_script}" "${QUILLFERN_ENGINE_ARCHIVES_DIR}"
  COMMAND "${CMAKE_COMMAND}" "-DSTAGING=${_engine_staging}" "-DSTAGING_SHA256=${_engine_check_staging}"
          "-DWINECX=${_engine_winecx}" "-DWINECX_SHA256=${_engine_check_winecx}" -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS "${_engine_script}"
  COMMENT "Building the engine archives from Debian's Wine"
  VERBATIM)
add_custom_target(engine_archives ALL DEPENDS "${_engine_staging}" "${_engine_winecx}")
