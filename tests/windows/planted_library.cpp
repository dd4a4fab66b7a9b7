// A DLL that dll_search_test plants in the current folder and in a folder on PATH, under names
// that nothing else has: whether it loads shows where LoadLibrary searched.
extern "C" __declspec(dllexport) int sorvane_planted() {
    return 1;
}
