# Sources are collected per folder so that a new file needs no edit here.
# src/<folder>/views/ builds tarnwick_views; the libraries of their own are listed in
# TARNWICK_OWN_LIBRARIES (a nested folder such as platform/audio builds tarnwick_<last part>, here
# tarnwick_audio); everything else under src/ builds tarnwick_core.
set(TARNWICK_OWN_LIBRARIES base platform/audio platform/speech retrieval model_service model_service_daemon live_core)

# Test code is compiled for the build's sake, not for speed: at -Og a cold build of the tests takes
# a third less compiler time, and the libraries they test keep the build's own level. Every target
# that shares the tests' precompiled headers takes it, as they must agree.
set(TARNWICK_TEST_OPTIMIZATION -Og CACHE STRING "The optimization option of the test sources")
function(tarnwick_test_optimization target)
  if(TARNWICK_TEST_OPTIMIZATION)
    # At -Og GCC 12 warns of values the standard library's own inlined code leaves unset
    # (std::stop_source's), which it does not; the program's own sources keep the check.
    target_compile_options(${target} PRIVATE ${TARNWICK_TEST_OPTIMIZATION} -Wno-maybe-uninitialized)
  endif()
endfunction()

# One GoogleTest executable for tests/<folder>/ (and its subfolders), registered with CTest.
function(tarnwick_test_folder folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE tarnwick_test_support ${ARGN})
  # One set of precompiled test headers (GoogleTest, QTest, Qt, the Qt value printers) for every
  # test executable.
  target_precompile_headers(${target} REUSE_FROM tarnwick_test_support)
  tarnwick_test_optimization(${target})
  # Test sources share more headers than the libraries' do: batches twice as large take a sixth
  # less compiler time.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TARNWICK_TEST_UNITY_BATCH_SIZE})
  if(folder IN_LIST TARNWICK_WEB_ENGINE_TEST_FOLDERS)
    # Object libraries hand on their usage, not their objects: both sets are named here.
    target_link_libraries(${target} PRIVATE tarnwick_test_web_engine tarnwick_web_engine_views)
  elseif(TARGET tarnwick_web_engine)
    # Exports what the engine's library takes from the program, as the program does.
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    target_link_options(${target} PRIVATE "LINKER:@${TARNWICK_WEB_ENGINE_IMPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARNWICK_WEB_ENGINE_IMPORTS})
    add_dependencies(${target} tarnwick_web_engine_imports tarnwick_web_engine)
  endif()
  tarnwick_warnings(${target})
  # Tests run side by side: the text recogniser's worker threads, one set per reading, would
  # spin against each other's and slow a reading from seconds to minutes. The timeout only catches
  # a hang: it sits above the bound a test waits for real work (tests/support/Waiting.h), so on
  # a slow machine a test reports what it waited for instead of being killed.
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;OMP_THREAD_LIMIT=1"
               TIMEOUT 1200)
endfunction()
