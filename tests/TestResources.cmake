# Read by ctest after the tests every executable lists, whose names it finds in <target>_TESTS (the
# TEST_INCLUDE_FILES of tests/): what the tests that run a real engine take from the machine, and
# which tests start first. A table by test name, so a test keeps its name and its place here
# whichever executable it is built into.
#
# RESOURCE_LOCK real_engine: a test that runs a real engine (the web engine's processes, the text
# recogniser on real pages, the model service's speech, a sound server fed in real time, the whole
# manual read by the worker pool) keeps more than one core busy, so only one runs at a time, beside
# tests of one process: on two cores `ctest -j2` never runs two of them together. (PROCESSORS 2
# would say the same, but ctest then starts such a test only when both slots are free at once,
# which on two cores is only once every other test has run.)
# COST: ctest starts the costliest tests first. A cost measured by an earlier run
# (Testing/Temporary/CTestCostData.txt) only counts for tests given none here, so a fresh clone
# starts its slowest tests first too, and every engine test early enough that the engines run one
# after another beside the rest from the start. Costs are seconds on two busy cores.

# Sets the properties after `pattern` on every listed test whose name matches it.
function(tarnwick_tests_take pattern)
  set(matched)
  get_cmake_property(variables VARIABLES)
  foreach(variable IN LISTS variables)
    if(variable MATCHES "_TESTS$")
      foreach(test IN LISTS ${variable})
        if(test MATCHES "${pattern}")
          list(APPEND matched "${test}")
        endif()
      endforeach()
    endif()
  endforeach()
  if(matched)
    set_tests_properties(${matched} PROPERTIES ${ARGN})
  endif()
endfunction()

set(tarnwick_real_engines
    # The web engine: the test's own process lays out, draws and composites while the page's
    # renderer, a process of the engine's own, runs the page.
    "^(WebDocumentViewTest|WebDocumentViewportTest|ReadAlongTest|WebFindTest|ReaderPageTest|BooksInWindowTest)\\."
    "^(BackForwardInWindowTest|FindInPagesInWindowTest)\\."
    "^(AgentMarkdownMessageViewTest|WebCaptureBrowserTest|LaunchAsRoot|WebEngineLoading|JumpsInWindowTest)\\."
    "^LongDocumentsInWindowTest\\."
    "^DocumentHostTest\\.WebContentTakesTheWebViewAndPdfsThePdfHost$"
    # The text recogniser on real pages: every reading under way takes a worker of the pool.
    "^(RegionReadingTest|RegionToolsInWindowTest|RegionOCREngineTest)\\."
    "^OCRCommandTest\\.TheRecogniserReadsTwoPagesOfTheManual$"
    # The model service, launched beside the test: speech made and transcribed in a process of
    # its own.
    "^(ModelServiceClientTest|LiveTranscriptionServiceTest|SettingsInstallActionsTest|KokoroVoiceFilesTest)\\."
    "^(SupertonicModelTest|ServiceNarrationTest|LiveSessionEndToEndTest)\\."
    "^DocumentModelRecognitionTest\\."
    "^VoiceCommandsTest\\.TheVoiceCommandNarratesTheReadableTextOfAPdfPage$"
    # A private sound server has to be fed in real time, or what it hears has gaps.
    "^(LiveCaptureSoundServerTest|VoiceAudioEngineTransportSoundServerTest)\\."
    # The octave manual (1158 pages) read, indexed or tokenised by the worker pool.
    "^(SidebarOnManualTest|OctaveFindTest|XRayRealBookTest|AgentToolsOnManualTest|AgentOnManualTest)\\."
    "^CommandBarInWindowTest\\."
    "^SpeedReaderControllerTest\\.ReadyCountOfTheOctaveManualHoldsTokensAndMarkers$"
    "^DocumentIndexingTest\\.LongManualIsSearchableWithRankedSnippets$")
list(JOIN tarnwick_real_engines "|" tarnwick_real_engine_pattern)
tarnwick_tests_take("${tarnwick_real_engine_pattern}" RESOURCE_LOCK real_engine COST 5)

# The slowest, first. The writer killed two hundred times and the checks between the kills take a
# core at a time, so the two crash-safety tests start together.
tarnwick_tests_take("^CrashSafetyTest\\." COST 150)
tarnwick_tests_take("^LiveSessionEndToEndTest\\.SpeechPlayedDuringASessionIsTranscribedAndItsAudioKept$" COST 20)
tarnwick_tests_take("^Format\\.EverySourceIsFormatted$" COST 15)
tarnwick_tests_take("^WebCaptureBrowserTest\\.|^WebDocumentViewTest\\.LocalDocumentsLoadNothingFromTheNetwork$" COST 12)
tarnwick_tests_take("^ReaderPageTest\\.FindCountsMatchesAsAReaderExpects$|^DocumentIndexingTest\\.LongManual" COST 11)
tarnwick_tests_take("^(OctaveFindTest|LiveTranscriptionServiceTest|SidebarOnManualTest)\\." COST 8)
tarnwick_tests_take("^OCRCommandTest\\.TheRecogniserReadsTwoPagesOfTheManual$" COST 8)

# LABELS async: the tests whose sources wait for background work (they include the waiting
# helpers, or the window fixture, which waits for what it opens), which .ci/run runs once more with every hop to a worker delayed at random
# (TARNWICK_TEST_JITTER). The tests of the real engines above are left out of it: they are the
# slowest, and what they wait for is mostly the engine.
set(tarnwick_async_suites)
file(GLOB_RECURSE tarnwick_test_sources "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
foreach(source IN LISTS tarnwick_test_sources)
  # The tree's own checks wait only for a tool they run (clang-format's minute over every
  # source), which no delayed hop reaches.
  if(source MATCHES "/structure/")
    continue()
  endif()
  file(STRINGS "${source}" waits REGEX "#include \"support/(Waiting|SettleWork|InWindowFixture)\\.h\"")
  if(NOT waits)
    continue()
  endif()
  file(STRINGS "${source}" declarations REGEX "^TEST(_F|_P)?\\([A-Za-z0-9_]+,")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${declaration}")
    list(APPEND tarnwick_async_suites "${suite}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES tarnwick_async_suites)
list(JOIN tarnwick_async_suites "|" tarnwick_async_pattern)
if(tarnwick_async_pattern)
  tarnwick_tests_take("^([A-Za-z0-9_]+/)?(${tarnwick_async_pattern})\\." LABELS async)
endif()
tarnwick_tests_take("${tarnwick_real_engine_pattern}" LABELS real_engine)
