// A music description and the controller template its LFOs name. The input is the
// description, then a NUL byte and the template (served for every template file). The
// description is read by the music object twice: as a whole file, which stops at its
// soundtrack (audio and note data have harnesses of their own), and through the
// modulator reader with three note tracks to attach to.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <tinyxml2.h>

#include "harness.h"
#include "harness_support.h"
#include "system/system_config.h"
#include "util/data/datafile.h"
#include "util/music/music.h"

namespace oxfuzz {

int FuzzMusicDescription(const uint8_t* data, size_t size) {
  HarnessScope scope;
  // Reading the whole description opens the audio device before the soundtrack.
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t description_size = nul ? static_cast<size_t>(nul - data) : size;
  const uint8_t* templ = nul ? nul + 1 : data + size;
  const size_t template_size = static_cast<size_t>(data + size - templ);

  CreateSystemConfig(8, 0);
  Config().musicFile.clear();
  Config().syncClient = 0;
  Config().dumpVideo = 0;
  ServeFromPack("music/desc.xml", data, description_size);
  // The template is served under every name the description gives one.
  tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
  doc.Parse(reinterpret_cast<const char*>(data), description_size);
  std::set<std::string> names;
  const auto collect = [&](const auto& self, const tinyxml2::XMLElement* element) -> void {
    for (; element != nullptr; element = element->NextSiblingElement()) {
      const char* file = element->Attribute("file");
      if (file != nullptr && std::strcmp(element->Name(), "template") == 0) names.insert(file);
      self(self, element->FirstChildElement());
    }
  };
  if (!doc.Error()) collect(collect, doc.FirstChildElement());
  for (const std::string& name : names) {
    AddDataFileEntry(DataFileEntry{"music/" + name, std::vector<unsigned char>(templ, templ + template_size), false});
  }

  const auto guarded = [](auto&& fn) {
    ExpectRefusalOrSuccess([&] {
      try {
        fn();
      } catch (const std::invalid_argument&) {  // a tempo multiplier that is no number
      } catch (const std::out_of_range&) {
      }
    });
  };
  guarded([&] {
    Music music;
    music.dummy = false;
    music.load_music_xml("music/desc.xml");
  });
  guarded([&] {
    Music music;
    music.dummy = false;
    music.tempo = 120.0;
    music.note_data = std::make_unique<NoteData>();
    for (const char* name : {"Lead", "Bass", "Pad"}) {
      NoteTrack track;
      track.name = name;
      music.note_data->tracks.push_back(track);
    }
    if (doc.Error()) return;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("modulators");
    if (root == nullptr) return;
    music.load_xml_modulators(root->FirstChildElement(), "music/");
    for (size_t t = 0; t < music.note_data->tracks.size(); ++t) {
      for (const double beat : {0.0, 1.5, 64.25}) (void)music.get_track_values(static_cast<uint32_t>(t), beat);
    }
  });
  return 0;
}

}  // namespace oxfuzz
