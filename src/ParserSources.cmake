# The parsers of outside input that the fuzz targets (fuzz/targets/) call, and what those call in
# turn, as two parts of tarnwick_core: the core library is made of them and of its other sources.
# The corpus replays of the ordinary build link these two parts and the libraries of their own,
# never the rest of the core, so a file a parser comes to need that is not listed here fails that
# build's link; the libFuzzer build compiles the same lists. A source's header of the same name
# goes with it. Paths are relative to src/.
set(TARNWICK_PARSER_SOURCES
  ai/AgentReplyDecoding.cpp
  ai/AnthropicRecords.cpp
  ai/GeminiRecords.cpp
  ai/JSONValue.cpp
  ai/LocalServerModel.cpp
  ai/QuizEnvelope.cpp
  ai/providers/ClaudeModelService.cpp
  ai/providers/GeminiModelService.cpp
  ai/providers/OpenAIModelService.cpp
  ai/providers/ProviderErrorPayload.cpp
  assistant/AgentController+Envelope.cpp
  assistant/AgentController+Payloads.cpp
  assistant/AgentController+Walkthroughs.cpp
  documents/AppURL.cpp
  documents/CsvCodec.cpp
  documents/DocxConverter.cpp
  documents/DocxInlineMarkdown.cpp
  documents/DocxPackage.cpp
  documents/EPUBDriver.cpp
  documents/EPUBFixedLayout.cpp
  documents/HtmlTextBlocks.cpp
  documents/ZipArchive.cpp
  documents/text/PageRange.cpp
  persistence/SettingsFileText.cpp
  persistence/SettingsStore.cpp
  platform/html/CssSelector.cpp
  platform/html/HtmlDocument.cpp
  platform/html/HtmlSanitizer.cpp
  platform/markdown/MarkdownTree.cpp
  platform/pdf/PdfContext.cpp
  platform/pdf/PdfDocument.cpp
  platform/pdf/PdfDocumentCore.cpp
  platform/pdf/PdfPage+Annotations.cpp
  platform/pdf/PdfPage.cpp
  platform/pdf/PdfPageText.cpp
  # Not parsers, but every block the PDF engine takes and frees in the pdf target goes through them.
  platform/pdf/PdfWorkBudget.cpp
  platform/pdf/PdfWorkerMemory.cpp
  threads/PassageThreadReplyParser.cpp
)

set(TARNWICK_PARSER_SUPPORT_SOURCES
  ai/ToolSchema.cpp
  ai/providers/ElevenLabsOptionService.cpp
  ai/providers/ProviderModelServices.cpp
  app/style/Palette.cpp
  documents/CodeHighlighter.cpp
  documents/DocumentDriver.cpp
  documents/DocumentIdentity.cpp
  documents/EPUBPackage.cpp
  documents/EPUBRenderer.cpp
  documents/EPUBStyles.cpp
  documents/MathMLToTeX.cpp
  documents/ReaderPage.cpp
  documents/Section.cpp
  documents/TextChunker.cpp
  documents/WebTextDriver.cpp
  documents/text/BestGroundingSentence.cpp
  live/records/LiveAnnotationDraft.cpp
  live/records/LiveJsonLinesFile.cpp
  live/records/LivePerformanceSample.cpp
  live/records/LiveSessionFiles.cpp
  live/records/LiveSessionInsights.cpp
  live/records/LiveSessionIntent.cpp
  live/records/LiveSessionLog.cpp
  live/records/LiveSessionManifest.cpp
  live/records/LiveSessionStore+Saved.cpp
  live/records/LiveSessionStore.cpp
  live/records/LoadedLiveSession.cpp
  narration/speech/NarrationTextChunker.cpp
  narration/speech/SpeechPreparation.cpp
  narration/synthesis/KokoroSynthesizer.cpp
  narration/synthesis/SupertonicModel.cpp
  persistence/SettingsStore+Actions.cpp
  platform/BundledResources.cpp
  platform/DateFormatting.cpp
  platform/StandardFolders.cpp
  platform/html/CssStyleSheet.cpp
  platform/language/Characters.cpp
  platform/language/Diacritics.cpp
  platform/language/DominantLanguage.cpp
  platform/language/IcuText.cpp
  platform/language/LexicalClass.cpp
  platform/language/LexicalTagger.cpp
  platform/language/NumberSpeller.cpp
  platform/language/Sentences.cpp
  platform/language/WordNet.cpp
  platform/language/Words.cpp
  platform/net/HttpClient.cpp
  platform/net/ServiceEndpoint.cpp
  platform/pdf/PdfRenderCookie.cpp
)

# Parsers of the libraries of their own, which the fuzz targets reach through those libraries:
# listed only for the replays over sanitized parsers (fuzz/CMakeLists.txt).
set(TARNWICK_LIBRARY_PARSER_SOURCES
  base/JsonFields.cpp
  live_core/VeskJsonFile.cpp
  live_core/VeskLiveInsights.cpp
  live_core/VeskLiveSessionIntent.cpp
  live_core/VeskUnigramTokenizer.cpp
  model_service/ModelServiceFrame.cpp
  model_service/ModelServiceRequest.cpp
  model_service/ModelServiceResponse.cpp
)
