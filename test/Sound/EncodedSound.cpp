/*
 * Generates a 440 Hz sine and compresses it in memory, returning the encoded bytes as a string.
 * Both encoders feed the same samples to their library, flush what it still holds back, and
 * release its state before they return.
 */
#include "EncodedSound.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <vector>

namespace {
std::vector<float> Sine(float seconds, int rate)
{
	std::vector<float> samples(static_cast<size_t>(seconds * static_cast<float>(rate)));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / static_cast<float>(rate));
	return samples;
}

// Header and body point into the stream's own storage, so they are copied before another stream
// call can reuse it.
void AppendPage(std::string& out, const ogg_page& page)
{
	out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
	out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}
} // namespace

std::string EncodeOggSine(float seconds, int rate, int channels)
{
	vorbis_info info;
	vorbis_info_init(&info);
	vorbis_encode_init_vbr(&info, channels, rate, 0.3f);
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	vorbis_comment_add_tag(&comment, "TITLE", "sine");
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, 1);

	std::string out;
	ogg_packet header, headerComment, headerCode;
	vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
	// Vorbis requires the identification, comment and setup headers in this order.
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &headerComment);
	ogg_stream_packetin(&stream, &headerCode);
	ogg_page page;
	// Flushing forces out a partly filled page, so the audio begins on a fresh page as the format
	// demands.
	while (ogg_stream_flush(&stream, &page) != 0)
		AppendPage(out, page);

	const std::vector<float> samples = Sine(seconds, rate);
	// Moves finished blocks through analysis and bitrate management into packets, then into pages.
	// Pageout gives up a page only once enough data has gathered, so the remainder waits for the
	// flush at the end.
	const auto drain = [&] {
		ogg_packet packet;
		while (vorbis_analysis_blockout(&dsp, &block) == 1) {
			vorbis_analysis(&block, nullptr);
			vorbis_bitrate_addblock(&block);
			while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
				ogg_stream_packetin(&stream, &packet);
				while (ogg_stream_pageout(&stream, &page) != 0)
					AppendPage(out, page);
			}
		}
	};
	constexpr size_t Chunk = 1024;
	for (size_t at = 0; at < samples.size(); at += Chunk) {
		const size_t n = std::min(Chunk, samples.size() - at);
		float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
		for (int c = 0; c < channels; ++c)
			for (size_t i = 0; i < n; ++i)
				buffer[c][i] = samples[at + i];
		vorbis_analysis_wrote(&dsp, static_cast<int>(n));
		drain();
	}
	// Writing zero samples marks the end of the stream; without it the last blocks would never
	// come out.
	vorbis_analysis_wrote(&dsp, 0);
	drain();
	while (ogg_stream_flush(&stream, &page) != 0)
		AppendPage(out, page);

	// The info goes last because the encoder state refers to it.
	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	vorbis_info_clear(&info);
	return out;
}

std::string EncodeMp3Sine(float seconds, int rate, int channels)
{
	lame_t lame = lame_init();
	lame_set_num_channels(lame, channels);
	lame_set_in_samplerate(lame, rate);
	lame_set_out_samplerate(lame, rate);
	lame_set_mode(lame, (channels == 1) ? MONO : JOINT_STEREO);
	lame_set_brate(lame, 64);
	lame_set_quality(lame, 7);
	lame_init_params(lame);

	const std::vector<float> samples = Sine(seconds, rate);
	std::vector<short> pcm(samples.size());
	for (size_t i = 0; i < samples.size(); ++i)
		pcm[i] = static_cast<short>(samples[i] * 32767.0f);

	// LAME's worst case is 1.25 bytes per sample plus 7200; the second 7200 is room for the flush.
	// For 22050 samples this is 27562 + 14400 = 41962 bytes.
	std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200 * 2);
	const int written = lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(pcm.size()), out.data(),
	                                       static_cast<int>(out.size()));
	const int flushed = lame_encode_flush(lame, out.data() + written, static_cast<int>(out.size()) - written);
	lame_close(lame);
	return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(written + flushed));
}
