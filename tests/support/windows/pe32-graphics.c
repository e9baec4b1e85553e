/* PE fixture: a 32-bit (PE32) program whose import table names d3d9.dll and opengl32.dll.
 * It is inspected, never run. */
#include <windows.h>
#include <d3d9.h>
#include <GL/gl.h>

int main(void)
{
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    glFlush();
    return direct3d != NULL;
}
