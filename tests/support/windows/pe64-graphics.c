/* PE fixture: a 64-bit (PE32+) program whose import table names d3d11.dll, dxgi.dll and d3d12.dll.
 * It is inspected, never run. */
#define COBJMACROS
#define INITGUID
#include <d3d11.h>
#include <d3d12.h>
#include <dxgi.h>

int main(void)
{
    IDXGIFactory1* factory = NULL;
    CreateDXGIFactory1(&IID_IDXGIFactory1, (void**)&factory);
    D3D11CreateDevice(NULL, D3D_DRIVER_TYPE_HARDWARE, NULL, 0, NULL, 0, D3D11_SDK_VERSION, NULL, NULL, NULL);
    D3D12CreateDevice(NULL, D3D_FEATURE_LEVEL_11_0, &IID_ID3D12Device, NULL);
    return factory != NULL;
}
