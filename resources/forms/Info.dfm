object FrmInfo: TFrmInfo
  Left = 400
  Top = 300
  BorderStyle = bsNone
  Caption = 'Programm Info'
  ClientWidth = 400
  ClientHeight = 260
  Color = clBlack
  Font.Color = clAqua
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  Tag = 99
  object Image1: TImage
    Left = 16
    Top = 16
    Width = 56
    Height = 48
    Cursor = crHandPoint
    OnClick = Image1Click
  end
  object labProduct: TZelLabel
    Left = 80
    Top = 20
    Width = 304
    Height = 44
    Caption = 'Spectrum Halvion'
    Alignment = taCenter
    Font.Color = clAqua
    Font.Height = -32
    Font.Name = 'Arial'
    Font.Style = [fsBold]
    Transparent = True
  end
  object labContact: TLabel
    Left = 16
    Top = 76
    Caption = 'For more information contact:'
    Transparent = True
  end
  object labWeb: TLabel
    Left = 16
    Top = 94
    Cursor = crHandPoint
    Caption = 'www.example.com'
    Font.Color = clLime
    Hint = 'Check for updates our Internet page'
    ShowHint = True
    Transparent = True
    OnClick = labWebClick
  end
  object labMail: TLabel
    Left = 16
    Top = 112
    Cursor = crHandPoint
    Caption = 'info@example.com'
    Font.Color = clLime
    Hint = 'eMail to Tarv-Products'
    ShowHint = True
    Transparent = True
    OnClick = labMailClick
  end
  object memIntro: TMemo
    Left = 16
    Top = 136
    Width = 368
    Height = 84
    BorderStyle = bsNone
    Color = clBlack
    Font.Color = clAqua
    Lines.Strings = (
      'Spectrum Halvion Warden shows the live spectrum, the'
      'levels and the oscilloscope trace of the sound card,'
      'of wave files and of a test tone, and decodes the'
      'DTMF tones in wave files.')
    ReadOnly = True
    TabOrder = 0
  end
  object Image2: TImage
    Left = 0
    Top = 252
    Width = 400
    Height = 8
  end
  object labClose: TLabel
    Left = 344
    Top = 230
    Cursor = crHandPoint
    Caption = 'Close'
    Font.Color = clWhite
    Transparent = True
    OnClick = labCloseClick
  end
end
