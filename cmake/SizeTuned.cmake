# Code whose speed no one sees is built for size (-Os) in optimised builds:
# start-up, the file and drive services (which wait for the disk), the
# commands a key starts (the scripted ones, Make a Disk, Load and Save) and
# the key decoder (8 or 11 ns a byte, beside a frame's tens of
# microseconds). What runs for every key and frame (the console, the main
# loop, the renderer and the capability expansions it asks for) keeps -O2:
# -Os makes it up to twice as slow there (bench/renderer_bench,
# mainloop_bench, console_bench), while the smaller program maps less at
# start. Debug builds keep their flags.
#
#   cfgtova_size_tuned(<target>)                whole target
#   cfgtova_size_tuned(<target> <source>...)    those of its sources
function(cfgtova_size_tuned target)
  set(size $<$<NOT:$<CONFIG:Debug>>:-Os>)
  if(ARGN)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                                PROPERTIES COMPILE_OPTIONS ${size})
  else()
    target_compile_options(${target} PRIVATE ${size})
  endif()
endfunction()
