object FrmMain: TFrmMain
  OnKeyPress = FormKeyPress
  Left = 501
  Top = 129
  Width = 1061
  Height = 766
  BorderIcons = [biSystemMenu, biMinimize, biMaximize, biHelp]
  Caption = 'Spectrum Halvion Warden'
  Color = clBlack
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  KeyPreview = True
  Menu = MainMenu1
  Position = poDefaultPosOnly
  OnClose = FormClose
  OnCreate = FormCreate
  OnResize = FormResize
  OnShow = FormShow
  object SkinData1: TSkinData
    Active = True
    DisableTag = 99
    SkinFormtype = sfMainform
    SkinStream = @house.skn
  end
  object ZelBitmapList1: TZelBitmapList
    Compressed = True
    ListItems = @buttons.bml
  end
  object WaveTimer: TTimer
    OnTimer = WaveTimerTimer
    Enabled = False
    Interval = 150
  end
  object TimerOver: TTimer
    OnTimer = TimerOverTimer
    Enabled = False
    Interval = 1000
  end
  object PanTop: TPanel
    Left = 0
    Top = 0
    Width = 1053
    Height = 41
    Align = alTop
    BevelOuter = bvNone
    Color = clGray
    object labTitle: TZelLabel
      Left = 12
      Top = 2
      Width = 420
      Height = 36
      Caption = 'Quenby'
      Font.Color = clAqua
      Font.Height = -29
      Font.Name = 'Arial'
      Font.Style = [fsBold]
      Transparent = True
    end
    object Label17: TLabel
      OnClick = Label17Click
      Left = 900
      Top = 4
      Caption = '-inf'
      Font.Color = clYellow
      Transparent = True
      Hint = 'Click to reset'
      ShowHint = True
    end
    object Label18: TLabel
      OnClick = Label17Click
      Left = 900
      Top = 22
      Caption = '-inf'
      Font.Color = clYellow
      Transparent = True
      Hint = 'Click to reset'
      ShowHint = True
    end
    object LEDLeft: TZelLED
      OnClick = LEDLeftClick
      Left = 960
      Top = 6
      Width = 16
      Height = 8
      LEDColor = clRed
      Enabled = False
    end
    object LEDRight: TZelLED
      OnClick = LEDLeftClick
      Left = 960
      Top = 24
      Width = 16
      Height = 8
      LEDColor = clRed
      Enabled = False
    end
    object overl: TLabel
      OnClick = LEDLeftClick
      Left = 980
      Top = 3
      Caption = 'over'
      Font.Color = clRed
      Transparent = True
      Visible = False
    end
    object overr: TLabel
      OnClick = LEDLeftClick
      Left = 980
      Top = 21
      Caption = 'over'
      Font.Color = clRed
      Transparent = True
      Visible = False
    end
  end
  object PanLevels: TPanel
    Left = 989
    Top = 41
    Width = 64
    Height = 420
    Align = alRight
    BevelOuter = bvNone
    Color = clBlack
    object ZelLevel1: TZelLevel
      OnGainOverflow = ZelLevel1Overflow
      OnPcmOverflow = ZelLevel1Overflow
      Decay = 10
      NumPeaks = 0
      Left = 0
      Top = 0
      Width = 20
      Height = 420
      Align = alLeft
      Kind = lkVertical
      Color = clBlack
    end
    object ZelLevelScale1: TZelLevelScale
      Left = 20
      Top = 0
      Width = 24
      Height = 420
      Align = alClient
      Kind = lkVertical
      Color = clBlack
    end
    object ZelLevel2: TZelLevel
      OnGainOverflow = ZelLevel2Overflow
      OnPcmOverflow = ZelLevel2Overflow
      Decay = 10
      NumPeaks = 0
      Left = 44
      Top = 0
      Width = 20
      Height = 420
      Align = alRight
      Kind = lkVertical
      Color = clBlack
    end
  end
  object ZelSpectrum1: TZelSpectrum
    Tag = 99
    Left = 0
    Top = 41
    Width = 989
    Height = 420
    Align = alClient
    Color = clBlack
    FFTLength = 2048
    SampleRate = 44100
    Bar1Color = clAqua
    Bar2Color = clAqua
    Bar3Color = clRed
    GridColor = clGray
    ScaleTextColor = clAqua
    ScaleLineColor = clAqua
    Point1 = 50
    Point2 = 85
    LogAmp = True
    Decay = 8
    NumPeaks = 0
    DrawInactive = False
    DrawFreqScale = True
    DrawAmpScale = True
    DrawGrid = True
    DisplayPeak = True
  end
  object labDTMF: TZelLEDLABEL
    Left = 0
    Top = 461
    Width = 1053
    Height = 20
    Align = alBottom
    Caption = 'DTMF TONE DETECTOR'
    Color = clBlack
    NumChars = 61
    Alignment = taCenter
    LEDColor = clLime
  end
  object PanButtons: TZelPanelFill
    Left = 0
    Top = 481
    Width = 1053
    Height = 219
    Align = alBottom
    BitmapList = ZelBitmapList1
    BitmapIndex = 8
    object Pan_func: TPanel
      Left = 78
      Top = 0
      Width = 897
      Height = 219
      BevelOuter = bvNone
      Color = clBlack
      TabOrder = 0
      object labRealTime: TZelLabel
        Left = 8
        Top = 4
        Width = 170
        Height = 22
        Caption = 'Real Time'
        Alignment = taCenter
        Cursor = crHandPoint
        Font.Color = clAqua
        Font.Height = -15
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Transparent = True
        OnClick = LineIn1Click
      end
      object labGenerator: TZelLabel
        Left = 186
        Top = 4
        Width = 170
        Height = 22
        Caption = 'Generator'
        Alignment = taCenter
        Cursor = crHandPoint
        Font.Color = clAqua
        Font.Height = -15
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Transparent = True
        OnClick = labGeneratorClick
      end
      object labHalvion: TZelLabel
        Left = 364
        Top = 4
        Width = 170
        Height = 22
        Caption = 'Halvion'
        Alignment = taCenter
        Cursor = crHandPoint
        Font.Color = clAqua
        Font.Height = -15
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Transparent = True
        OnClick = labHalvionClick
      end
      object labPlayer: TZelLabel
        Left = 542
        Top = 4
        Width = 170
        Height = 22
        Caption = 'Wave Player'
        Alignment = taCenter
        Cursor = crHandPoint
        Font.Color = clAqua
        Font.Height = -15
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Transparent = True
        OnClick = labPlayerClick
      end
      object labExit: TZelLabel
        Left = 720
        Top = 4
        Width = 170
        Height = 22
        Caption = 'Exit'
        Alignment = taCenter
        Cursor = crHandPoint
        Font.Color = clAqua
        Font.Height = -15
        Font.Name = 'Arial'
        Font.Style = [fsBold]
        Transparent = True
        OnClick = labExitClick
      end
      object PanAna1: TZelPanelFill
        Left = 4
        Top = 30
        Width = 293
        Height = 185
        BitmapList = ZelBitmapList1
        BitmapIndex = 8
        Visible = False
        object labAna1Title: TLabel
          Left = 10
          Top = 8
          Caption = 'Spectrum Zoom && Decay'
          Font.Color = clWhite
          Transparent = True
        end
        object labScale: TLabel
          Left = 10
          Top = 40
          Caption = 'Frequency Scale Factor'
          Font.Color = clAqua
          Transparent = True
        end
        object labDecay: TLabel
          Left = 10
          Top = 110
          Caption = 'Decay'
          Font.Color = clAqua
          Transparent = True
        end
        object LEDSpinYScale: TZelLEDSpin
          Tag = 99
          OnChange = LEDSpinYScaleChange
          Left = 40
          Top = 60
          MinValue = 1
          MaxValue = 16
          Value = 1
          NumDigits = 2
          Hint = 'Frequency Scale Factor'
          ShowHint = True
          OnDownClick = LEDSpinYScaleDownClick
          OnUpClick = LEDSpinYScaleUpClick
        end
        object ZelLEDSpin55: TZelLEDSpin
          Tag = 99
          Left = 40
          Top = 130
          MinValue = 5
          MaxValue = 10
          Value = 8
          NumDigits = 2
          Hint = 'Decay'
          ShowHint = True
          OnChange = ZelLEDSpin55Change
        end
      end
      object PanGenerat: TPanel
        Visible = False
        Left = 4
        Top = 30
        Width = 889
        Height = 185
        BevelOuter = bvLowered
        Color = clBlack
        object ZelOscope1: TZelOscope
          Left = 8
          Top = 8
          Width = 260
          Height = 168
          Color = clBlack
        end
        object LEDWave1: TZelLEDLABEL
          Left = 290
          Top = 30
          Caption = 'SINE'
          NumChars = 11
          Color = clBlack
          LEDColor = clLime
        end
        object labStart: TLabel
          OnClick = labStartClick
          Left = 290
          Top = 150
          Caption = 'Start'
          Font.Color = clLime
          Transparent = True
          Cursor = crHandPoint
        end
        object labStop: TLabel
          OnClick = labStopClick
          Left = 340
          Top = 150
          Caption = 'Stop'
          Font.Color = clRed
          Transparent = True
          Cursor = crHandPoint
        end
        object labGenTitle: TLabel
          Left = 290
          Top = 8
          Caption = 'Tone Generator'
          Font.Color = clWhite
          Transparent = True
        end
        object labWaveForm: TLabel
          Left = 290
          Top = 60
          Caption = 'Wave Form'
          Font.Color = clAqua
          Transparent = True
        end
        object labFreq: TLabel
          Left = 430
          Top = 8
          Caption = 'Frequency (Hz)'
          Font.Color = clAqua
          Transparent = True
        end
        object labLevel: TLabel
          Left = 430
          Top = 60
          Caption = 'Output Level'
          Font.Color = clAqua
          Transparent = True
        end
        object labDB: TLabel
          Left = 480
          Top = 80
          Caption = '-6,00 db'
          Font.Color = clAqua
          Transparent = True
        end
        object RadioGroup2: TRadioGroup
          OnClick = RadioGroup2Click
          Left = 580
          Top = 8
          Width = 140
          Height = 110
          Caption = '   Frequency Addition  '
          Color = clBlack
          Font.Color = clAqua
          ItemIndex = 2
          Items.Strings = (
            '+/- 1'
            '+/- 10'
            '+/- 100'
            '+/- 1000')
          TabOrder = 0
        end
        object ZelSpinButton5: TZelSpinButton
          OnChange = ZelSpinButton5Change
          Left = 380
          Top = 56
          Width = 20
          Height = 25
          MinValue = 0
          MaxValue = 1
          Value = 0
          TabOrder = 1
        end
        object SpinFreq1: TZelLEDSpin
          Tag = 99
          OnChange = SpinFreq1Change
          Left = 430
          Top = 26
          MinValue = 1
          MaxValue = 22050
          Value = 1000
          Increment = 100
          NumDigits = 5
          TabOrder = 2
        end
        object ZelLEDSpin18: TZelSpinButton
          OnChange = ZelLEDSpin18Change
          Left = 440
          Top = 78
          Width = 20
          Height = 25
          MinValue = 0
          MaxValue = 16384
          Value = 8212
          Increment = 100
          TabOrder = 3
        end
        object rgUS: TRadioGroup
          OnClick = rgUSClick
          Left = 730
          Top = 8
          Width = 150
          Height = 70
          Caption = ' ms/div '
          Color = clBlack
          Font.Color = clAqua
          ItemIndex = 0
          Items.Strings = (
            '0.25 ms/div '
            '0.5 ms/div')
          TabOrder = 4
        end
      end
      object PAnAna2: TZelPanelFill
        Left = 300
        Top = 30
        Width = 293
        Height = 185
        BitmapList = ZelBitmapList1
        BitmapIndex = 8
        Visible = False
        object labGainTitle: TLabel
          Left = 10
          Top = 8
          Caption = ' Spectrum Gain '
          Font.Color = clWhite
          Transparent = True
        end
        object labBandTitle: TLabel
          Left = 150
          Top = 8
          Caption = 'Halvion Bandwidths'
          Font.Color = clWhite
          Transparent = True
        end
        object rgSample: TRadioGroup
          Left = 150
          Top = 26
          Width = 134
          Height = 150
          Caption = ' Bandwidth  '
          Color = clBlack
          Font.Color = clAqua
          ItemIndex = 0
          Items.Strings = (
            '22050 Hz'
            '11025 Hz'
            '8000 Hz'
            '4000 Hz'
            '2000 Hz'
            '1000 Hz')
          TabOrder = 1
        end
        object rgGain: TRadioGroup
          Left = 10
          Top = 26
          Width = 130
          Height = 150
          Caption = '  Gain  '
          Color = clBlack
          Font.Color = clAqua
          ItemIndex = 0
          Items.Strings = (
            'none'
            '+ 3db'
            '+ 6 db'
            '+ 9 db'
            '+ 12 db')
          TabOrder = 0
          OnClick = rgGainClick
        end
      end
      object PanPlayer: TPanel
        Left = 4
        Top = 30
        Width = 889
        Height = 185
        BevelOuter = bvLowered
        Color = clBlack
        object PanTransport: TPanel
          Left = 8
          Top = 8
          Width = 400
          Height = 52
          BevelOuter = bvLowered
          Color = clBlack
          object btnLoad: TZelBitmapButton
            Left = 4
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 0
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
            Hint = 'Select .wav'
            ShowHint = True
          end
          object btnStart: TZelBitmapButton
            OnClick = btnStartClick
            Left = 52
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 1
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
          end
          object btnPause: TZelBitmapButton
            OnClick = btnPauseClick
            Left = 100
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 2
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
          end
          object btnStop: TZelBitmapButton
            OnClick = btnStopClick
            Left = 148
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 3
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
          end
          object bntRec: TZelBitmapButton
            OnClick = bntRecClick
            Left = 196
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 4
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
          end
          object ZelBitmapButton4: TZelBitmapButton
            OnClick = ZelBitmapButton4Click
            Left = 244
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 5
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
            Hint = '10 % Rewind'
            ShowHint = True
          end
          object ZelBitmapButton3: TZelBitmapButton
            OnClick = ZelBitmapButton3Click
            Left = 292
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 6
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
            Hint = '10 % Forward'
            ShowHint = True
          end
          object bntloop1: TZelBitmapButton
            OnClick = bntloopClick
            Left = 340
            Top = 8
            Width = 44
            Height = 36
            BitmapList = ZelBitmapList1
            BitmapIndex = 7
            ButtonStyle = bsNone
            NumGlyphs = 3
            AutoSize = True
            AutoGray = False
            Hint = 'Play Loop from start x ms. to End time x ms.'
            ShowHint = True
          end
        end
        object TrackBar: TZelSlider
          OnChange = TrackBarChange
          OnTrack = TrackBarTrack
          OnTrackEnd = TrackBarTrackEnd
          Left = 8
          Top = 66
          Width = 400
          Height = 24
          Enabled = False
          MinValue = 0
          MaxValue = 100
          TabOrder = 1
        end
        object Label10: TLabel
          Left = 70
          Top = 96
          Caption = '00:00.000'
          Font.Color = clLime
          Transparent = True
        end
        object labLeft: TLabel
          Left = 300
          Top = 96
          Caption = '00:00.000'
          Font.Color = clLime
          Transparent = True
        end
        object labPosTitle: TLabel
          Left = 10
          Top = 96
          Caption = 'Position'
          Font.Color = clAqua
          Transparent = True
        end
        object labRemainTitle: TLabel
          Left = 230
          Top = 96
          Caption = 'Remaining'
          Font.Color = clAqua
          Transparent = True
        end
        object ZelLevel3: TZelLevel
          Decay = 10
          NumPeaks = 0
          Left = 8
          Top = 116
          Width = 400
          Height = 8
          Kind = lkHorizontal
          Color = clBlack
        end
        object ZelLevel4: TZelLevel
          Decay = 10
          NumPeaks = 0
          Left = 8
          Top = 126
          Width = 400
          Height = 8
          Kind = lkHorizontal
          Color = clBlack
        end
        object PanInfo: TPanel
          Left = 416
          Top = 8
          Width = 300
          Height = 126
          BevelOuter = bvLowered
          Color = clBlack
          object LabFile: TLabel
            Left = 80
            Top = 8
            Caption = 'No Wav File selected'
            Font.Color = clLime
            Transparent = True
          end
          object labRec: TLabel
            Left = 80
            Top = 26
            Caption = 'No record File selected'
            Font.Color = clLime
            Transparent = True
          end
          object labFileTitle: TLabel
            Left = 6
            Top = 8
            Caption = 'Wave file:'
            Font.Color = clAqua
            Transparent = True
          end
          object labRecTitle: TLabel
            Left = 6
            Top = 26
            Caption = 'Record file:'
            Font.Color = clAqua
            Transparent = True
          end
          object ZelLEDPanel6: TZelLEDPanel
            Tag = 99
            Left = 6
            Top = 50
            NumDigits = 5
            MinValue = 0
            MaxValue = 100000
            Value = 0
          end
          object labHz: TLabel
            Left = 110
            Top = 56
            Caption = 'Hz'
            Font.Color = clAqua
            Transparent = True
          end
          object ZelLEDPanel7: TZelLEDPanel
            Tag = 99
            Left = 140
            Top = 50
            NumDigits = 2
            MinValue = 0
            MaxValue = 16
            Value = 0
          end
          object labBits: TLabel
            Left = 190
            Top = 56
            Caption = 'Bit'
            Font.Color = clAqua
            Transparent = True
          end
          object ZelLEDPanel1: TZelLEDPanel
            Tag = 99
            Left = 6
            Top = 88
            NumDigits = 6
            MinValue = 0
            MaxValue = 99999
            Value = 0
          end
          object labKB: TLabel
            Left = 130
            Top = 94
            Caption = 'KB'
            Font.Color = clAqua
            Transparent = True
          end
          object ZelLEDMode2: TZelLEDMode
            Left = 190
            Top = 92
          end
        end
        object PanLoop: TPanel
          Left = 724
          Top = 8
          Width = 156
          Height = 126
          BevelOuter = bvLowered
          Color = clBlack
          object labStartMs: TLabel
            Left = 6
            Top = 8
            Caption = 'Start ms'
            Font.Color = clAqua
            Transparent = True
          end
          object edts1: TZelNumberEdit
            Left = 6
            Top = 24
            Width = 140
            Height = 21
            MinValue = 0
            MaxValue = 100000000
            Hint = ' Start time in ms.  '
            ShowHint = True
            TabOrder = 0
          end
          object labEndMs: TLabel
            Left = 6
            Top = 56
            Caption = 'End ms'
            Font.Color = clAqua
            Transparent = True
          end
          object edte1: TZelNumberEdit
            Left = 6
            Top = 72
            Width = 140
            Height = 21
            MinValue = 0
            MaxValue = 100000000
            Hint = ' End time in ms.  '
            ShowHint = True
            TabOrder = 1
          end
        end
        object PanScan: TPanel
          Left = 8
          Top = 140
          Width = 872
          Height = 38
          BevelOuter = bvLowered
          Color = clBlack
          object Gauge: TZelGauge
            Left = 180
            Top = 8
            Width = 300
            Height = 20
          end
          object labTriggerStart: TLabel
            Left = 500
            Top = 10
            Caption = 'Scan for DTMF Tones'
            Font.Color = clLime
            Transparent = True
            Cursor = crHandPoint
          end
          object labScanTitle: TLabel
            Left = 8
            Top = 10
            Caption = 'DTMF Decoder'
            Font.Color = clWhite
            Transparent = True
          end
          object ed_result: TEdit
            Left = 96
            Top = 8
            Width = 60
            Height = 21
            Visible = False
            TabOrder = 0
          end
          object cb_result: TCheckBox
            Left = 640
            Top = 10
            Width = 225
            Height = 17
            Caption = 'Show Results from decodated files'
            Checked = True
            Color = clBlack
            Font.Color = clAqua
            TabOrder = 1
          end
        end
      end
      object PanAna3: TZelPanelFill
        Left = 596
        Top = 30
        Width = 293
        Height = 185
        BitmapList = ZelBitmapList1
        BitmapIndex = 8
        Visible = False
        object labFreezeTitle: TLabel
          Left = 10
          Top = 8
          Caption = 'Freeze Spectrum'
          Font.Color = clWhite
          Transparent = True
        end
        object labFreeze: TLabel
          Left = 20
          Top = 40
          Caption = 'Freeze'
          Font.Color = clLime
          Transparent = True
          Cursor = crHandPoint
          OnClick = labFreezeClick
        end
        object labRestart: TLabel
          Left = 100
          Top = 40
          Caption = 'Restart'
          Font.Color = clRed
          Transparent = True
          Cursor = crHandPoint
          OnClick = labRestartClick
        end
        object CheckBox5: TCheckBox
          Left = 20
          Top = 80
          Width = 200
          Height = 17
          Caption = 'Display Peak Freq'
          Checked = True
          Color = clBlack
          Font.Color = clAqua
          TabOrder = 0
          OnClick = CheckBox5Click
        end
        object CheckBox6: TCheckBox
          Left = 20
          Top = 104
          Width = 200
          Height = 17
          Caption = 'Display Grid'
          Checked = True
          Color = clBlack
          Font.Color = clAqua
          TabOrder = 1
          OnClick = CheckBox6Click
        end
        object CheckBox7: TCheckBox
          Left = 20
          Top = 128
          Width = 200
          Height = 17
          Caption = 'Peak Hold'
          Checked = False
          Color = clBlack
          Font.Color = clAqua
          TabOrder = 2
          OnClick = CheckBox7Click
        end
      end
    end
  end
  object ZelWaveIn1: TZelWaveIn
    BufferSize = 8192
    CallBackMode = cmThread
    DeviceID = -1
    SampleRate = 44100
    BitLength = b16Bit
    Mode = mStereo
    Output = ZelConnector1
  end
  object ZelConnector1: TZelConnector
    OnTrigger = ZelConnector1Trigger
    Input = ZelWaveIn1
    Output = conect2
    TriggerMode = tmUpFlank
    EnterIdle = False
    Spectrum1 = ZelSpectrum1
    Oscope1 = ZelOscope1
    Level1 = ZelLevel3
    Level2 = ZelLevel4
  end
  object conect2: TZelConnector
    Input = ZelConnector1
    Output = ZelPeakDetect1
    EnterIdle = False
    Level1 = ZelLevel1
    Level2 = ZelLevel2
  end
  object ZelPeakDetect1: TZelPeakDetect
    Input = conect2
    FFTLength = 16384
    Window = fwWelch
  end
  object ZelWaveOut1: TZelWaveOut
    OnPause = ZelWaveOut1Pause
    OnRestart = ZelWaveOut1Restart
    OnStart = ZelWaveOut1Start
    OnStop = ZelWaveOut1Stop
    BufferSize = 6144
    DeviceID = -1
    CallBackMode = cmThread
    TimeFormat = tfMillisecond
    Input = ZelConnector3
  end
  object ZelGenerator1: TZelGenerator
    SampleRate = 44100
    BitLength = b16Bit
    Frequency = 1000.000000000000000000
    Amplitude = 8212
    Output = ZelConnector3
  end
  object ZelConnector3: TZelConnector
    Input = ZelGenerator1
    Output = ZelWaveOut1
    Enabled = False
    Synchronize = False
    EnterIdle = False
  end
  object WavePlayer: TZelWaveFile
    Wave.TimeFormat = tfMillisecond
  end
  object wavRecorder: TZelWaveRecorder
    Wave.TimeFormat = tfMillisecond
    Wave.FileMustExist = False
    BufferSize = 4096
    NumBuffers = 10
    DeviceID = -1
    TimeFormat = tfMillisecond
    CallBackMode = cmWindow
    MaxRecordTime = -1
    Mode = mStereo
    BitLength = b16Bit
    SampleRate = 44100
    OverwriteExisting = True
  end
  object Trigger: TZelTrigger
    BufferSize = 6144
    Interval = 5
    Synchronize = False
  end
  object SaveDialog1: TSaveDialog
  end
  object OpenDialog1: TOpenDialog
  end
  object PrinterSetupDialog1: TPrinterSetupDialog
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      Caption = '&File'
      object LoadPrject1: TMenuItem
        Caption = '&Load Halvion Setting'
        OnClick = LoadPrject1Click
      end
      object SaveProject1: TMenuItem
        Caption = '&Save Halvion Setting'
        OnClick = SaveProject1Click
      end
      object SaveasDefault1: TMenuItem
        Caption = 'Save Settings as Default'
        OnClick = SaveasDefault1Click
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object N2: TMenuItem
        Caption = 'Show Results Window'
        Enabled = False
      end
      object N3: TMenuItem
        Caption = '-'
      end
      object Exit1: TMenuItem
        Caption = 'Exit'
        OnClick = Exit1Click
      end
    end
    object DecodeDemos1: TMenuItem
      Caption = 'Decode D&emos'
      object Verygoodfile1: TMenuItem
        Caption = 'Very good file'
        Enabled = False
      end
      object Fastfile50ms1: TMenuItem
        Caption = 'Fast file 50 ms'
        Enabled = False
      end
      object Badfile1: TMenuItem
        Caption = 'Bad quality'
        Enabled = False
      end
      object Verybadfile1: TMenuItem
        Caption = 'Very bad quality'
        Enabled = False
      end
    end
    object DTMFSettings1: TMenuItem
      Caption = 'D&TMF Tone Setup'
      Enabled = False
    end
    object HalvionInput1: TMenuItem
      Caption = '&Halvion Input'
      object WavePlayer1: TMenuItem
        Caption = '&Wave Player'
        OnClick = labPlayerClick
      end
      object LineIn1: TMenuItem
        Caption = '&Real Time Scan'
        Hint = 'The one you choose by recording Input !'
        OnClick = LineIn1Click
      end
      object Frequ1: TMenuItem
        Caption = '&Generator'
        OnClick = Frequ1Click
      end
    end
    object DataValue1: TMenuItem
      Caption = 'Spectrum Halvion &Data Value'
      object StoreFreeed1: TMenuItem
        Caption = 'Store freezed Spectrum 1'
        ShortCut = 116
        OnClick = StoreFreeed1Click
      end
      object StoreFreezedSpectrum21: TMenuItem
        Caption = 'Store freezed Spectrum 2'
        ShortCut = 117
        OnClick = StoreFreezedSpectrum21Click
      end
      object StoreFreezedSpectrum31: TMenuItem
        Caption = 'Store freezed Spectrum 3'
        ShortCut = 118
        OnClick = StoreFreezedSpectrum31Click
      end
      object StoreFreezedSpectrum41: TMenuItem
        Caption = 'Store freezed Spectrum 4'
        ShortCut = 119
        OnClick = StoreFreezedSpectrum41Click
      end
      object N4: TMenuItem
        Caption = '-'
      end
      object LoadfreezedSpectrum11: TMenuItem
        Caption = 'Load freezed Spectrum 1'
        ShortCut = 120
        OnClick = LoadfreezedSpectrum11Click
      end
      object LoadfreezedSpectrum12: TMenuItem
        Caption = 'Load freezed Spectrum 2'
        ShortCut = 121
        OnClick = LoadfreezedSpectrum12Click
      end
      object LoadfreezedSpectrum13: TMenuItem
        Caption = 'Load freezed Spectrum 3'
        ShortCut = 122
        OnClick = LoadfreezedSpectrum13Click
      end
      object LoadfreezedSpectrum41: TMenuItem
        Caption = 'Load freezed Spectrum 4'
        ShortCut = 123
        OnClick = LoadfreezedSpectrum41Click
      end
      object N5: TMenuItem
        Caption = '-'
      end
      object HalvionEditor1: TMenuItem
        Caption = 'Halvion &Editor'
        OnClick = HalvionEditor1Click
      end
    end
    object Preferences1: TMenuItem
      Caption = 'Preferen&ces'
      object StandardMixer1: TMenuItem
        Caption = 'Standard &Mixer Win95/98/00/NT'
        OnClick = StandardMixer1Click
      end
      object N6: TMenuItem
        Caption = '-'
      end
      object InputDevice1: TMenuItem
        Caption = '&Input Device'
        OnClick = InputDevice1Click
      end
      object OutputDevice1: TMenuItem
        Caption = '&Output Device'
        OnClick = OutputDevice1Click
      end
      object N7: TMenuItem
        Caption = '-'
      end
      object Spectrumcontrols1: TMenuItem
        Caption = 'Spectrum &controls'
        OnClick = Spectrumcontrols1Click
      end
    end
    object Mp3wavtools1: TMenuItem
      Caption = 'Mp&3/wav tools'
      object DTMFnormalize1: TMenuItem
        Caption = 'DTMF normalize && converter'
        Enabled = False
      end
      object ConvertMp3toWav1: TMenuItem
        Caption = 'Convert Mp3 to Wav'
        OnClick = ConvertMp3toWav1Click
      end
      object Normalizewavefiles1: TMenuItem
        Caption = 'Normalize wave files'
        Enabled = False
      end
      object SplitStereo1: TMenuItem
        Caption = 'Split Stereo into 2 mono files'
        OnClick = SplitStereo1Click
      end
      object Swapchannel1: TMenuItem
        Caption = 'Swap left with right channel'
        OnClick = Swapchannel1Click
      end
    end
    object Module1: TMenuItem
      Caption = '&Module'
      object PrintModule1: TMenuItem
        Caption = '&Print Module'
        object PrintSpectrumSetup1: TMenuItem
          Caption = 'Print Spectrum Setup'
          OnClick = PrintSpectrumSetup1Click
        end
        object PrinterSetup1: TMenuItem
          Caption = 'Printer Setup'
          OnClick = PrinterSetup1Click
        end
      end
      object BackgroundModule1: TMenuItem
        Caption = 'Background Module'
        object LoadfreezedBackground1: TMenuItem
          Caption = 'Load freezed Background'
          OnClick = LoadfreezedBackground1Click
        end
        object ClearfreezedBackground1: TMenuItem
          Caption = 'Clear freezed Background'
          OnClick = ClearfreezedBackground1Click
        end
        object CheckBackgroundcolors1: TMenuItem
          Caption = 'Check Background colors'
          OnClick = Spectrumcontrols1Click
        end
      end
    end
    object Info1: TMenuItem
      Caption = '&Info'
      object EmailTarvProducts1: TMenuItem
        Caption = 'Email Tarv-Products'
        OnClick = EmailTarvProducts1Click
      end
      object TarvProductsWebsite1: TMenuItem
        Caption = 'Tarv-Products Web site'
        OnClick = TarvProductsWebsite1Click
      end
      object N8: TMenuItem
        Caption = '-'
      end
      object About1: TMenuItem
        Caption = 'About'
        OnClick = About1Click
      end
      object HelpFile1: TMenuItem
        Caption = '&Help-File'
        ShortCut = 112
        OnClick = HelpFile1Click
      end
    end
  end
  object recWavDlg: TZelWaveSaveDialog
    Filter = 'Wave-Files(*.wav)|*.wav'
    Options = [ofOverwritePrompt, ofHideReadOnly, ofNoNetworkButton]
    Title = 'Save Wave File'
  end
  object OpenMp3: TZelWaveOpenDialog
    Filter = 'Wave-Files(*.wav)|*.wav'
    Preview = True
    Title = 'Open Wave File'
  end
end
