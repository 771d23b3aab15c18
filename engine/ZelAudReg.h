// Start-up registration of the file classes that the audio file probes.
#pragma once

// The MPEG file class, priority 1, the CD-audio file class, priority 4, and the wave
// file class, priority 5: MPEG audio is probed first.
void RegisterAudioFileClasses();
