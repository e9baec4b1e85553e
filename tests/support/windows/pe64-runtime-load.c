/* PE fixture: a 64-bit (PE32+) program that imports no graphics library but names some for loading
 * at run time: D3D12.DLL and d3d9.dll as ASCII text, VULKAN-1.DLL and OpenGL32.dll as UTF-16 text.
 * It is inspected, never run. */
#include <windows.h>

int main(void)
{
    HMODULE d3d12 = LoadLibraryA("D3D12.DLL");
    HMODULE d3d9 = LoadLibraryA("d3d9.dll");
    HMODULE vulkan = LoadLibraryW(L"VULKAN-1.DLL");
    HMODULE opengl = LoadLibraryW(L"OpenGL32.dll");
    return d3d12 != NULL && d3d9 != NULL && vulkan != NULL && opengl != NULL;
}
