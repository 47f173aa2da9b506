/* Uses the installed header and library the way a VM's native code would. */
#include <glesrender.h>
#include <stdio.h>

int main(void) {
    GLESImage image = {0};
    if (glesNextPowerOfTwo(17) != 32) return 1;
    if (glesNeededInFlush(&image) != 0) return 2;
    if (sizeof image.texture != 8) return 3;
    glesImageDisplayFormat(0x1001520);
    puts("consumer: linked and called libglesrender");
    return 0;
}
