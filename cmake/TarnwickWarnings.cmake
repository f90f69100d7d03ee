# Our own code builds with no warnings; third-party headers come in as system includes.
function(tarnwick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(TARNWICK_UNITY_BUILD)
    # In a unity batch each source is an included file, so GCC takes a coroutine frame holding a
    # type of that source's anonymous namespace for a header's and warns; each source is still its
    # own unit when built alone, where the warning stays on.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
