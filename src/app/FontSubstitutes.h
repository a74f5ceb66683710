#pragma once

// Maps the window's Chinese font names to the matching fonts that Debian ships: 宋体 (a Ming
// face), 楷体_GB2312 (a Kai face) and 微软雅黑 (a Hei face), each with Noto CJK behind it.
void InstallFontSubstitutes();
