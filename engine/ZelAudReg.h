// Start-up registration of the file classes that the audio file probes.
#pragma once

// The wave file class, priority 5 (probed after the MPEG and CD-audio classes).
void RegisterAudioFileClasses();
