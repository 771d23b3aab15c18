// Start-up registration of the file classes that the audio file probes.
#pragma once

// The MPEG file class, priority 1, and the wave file class, priority 5: MPEG audio is
// probed first.
void RegisterAudioFileClasses();
