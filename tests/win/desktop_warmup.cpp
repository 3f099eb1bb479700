// Started once after the Wine prefix is made: the first program that
// creates a window (a single-threaded COM apartment does) starts Wine's
// virtual desktop, which takes seconds. Paying that here keeps it out of
// every test's time.
#include <windows.h>
#include <objbase.h>

int main() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(hr)) ::CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
