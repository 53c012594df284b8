/* The fixed drive without measurement of its own, for counting instructions
 * under callgrind: atsdrive TRAIN FRAMES [PAUSES]. TRAIN is one of the
 * example trains with every device on, "4k" for the 4 KB file or "default"
 * for an empty one; FRAMES frames of the drive (6000 make one run from stop
 * to stop), then PAUSES frames 10 s apart, then INITS more initialisations
 * by the host: atsdrive TRAIN FRAMES [PAUSES [INITS]]. */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "drive.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s emu|diesel|steam|4k|default FRAMES [PAUSES [INITS]]\n", argv[0]);
        return 2;
    }
    const std::string train = argv[1];
    std::string config = train == "default" ? "" : train == "4k" ? Config4K() : TrainConfig(train);
    int frames = atoi(argv[2]);
    int pauses = argc > 3 ? atoi(argv[3]) : 0;
    int inits = argc > 4 ? atoi(argv[4]) : 0;
    Drive drive;
    StartDrive(&drive, config);
    for (int frame = 0; frame < frames; frame++)
        DriveStep(&drive);
    for (int pause = 0; pause < pauses; pause++)
        DrivePause(&drive, 10000);
    for (int init = 0; init < inits; init++)
        Initialize(2);
    /* One more frame than the drive's: the one at its start. */
    printf("Elapse calls %d, location %.0f m\n", frames + pauses + 1, drive.location);
    StopDrive(&drive);
    return 0;
}
