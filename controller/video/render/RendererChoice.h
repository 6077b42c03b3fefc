#pragma once
// The renderer chosen on the command line: 3 Direct3D 11 ("--directx"),
// 2 OpenGL ("--opengl"), 1 GDI ("--native"), 0 automatic.
extern int g_renderer;
