# Every fuzz target: fuzz/<name>_fuzz.cpp, its corpus fuzz/corpus/<name>/ and the libraries it
# runs. fuzz/CMakeLists.txt builds each for libFuzzer (clang); tests/fuzz/CMakeLists.txt builds
# each with ReplayMain.cpp so that every test run feeds the whole corpus through it.
dravik_fuzz_target(json DEPS dravik_base)
dravik_fuzz_target(link DEPS dravik_base)
dravik_fuzz_target(reply DEPS dravik_net)
dravik_fuzz_target(channel DEPS dravik_net)
dravik_fuzz_target(image DEPS dravik_platform_gfx)
dravik_fuzz_target(layout DEPS dravik_platform_kit)
dravik_fuzz_target(formula DEPS dravik_formula_lang dravik_formula_runtime)
dravik_fuzz_target(formula_store DEPS dravik_formula_lang dravik_formula_runtime)
dravik_fuzz_target(settings DEPS dravik_base)
dravik_fuzz_target(page_codec DEPS dravik_base)
dravik_fuzz_target(draw_file DEPS dravik_drawtool)
