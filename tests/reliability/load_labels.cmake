# Run by CTest after the load tests were discovered: their labels, two each.
if(quenby_slow_tests)
    set_tests_properties(${quenby_slow_tests} PROPERTIES LABELS "reliability;slow")
endif()
if(quenby_load_tests)
    set_tests_properties(${quenby_load_tests} PROPERTIES LABELS "reliability;load")
endif()
