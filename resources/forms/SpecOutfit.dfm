object fOutfitSpec: TfOutfitSpec
  Left = 300
  Top = 200
  BorderStyle = bsToolWindow
  Caption = 'Bars preference'
  ClientWidth = 420
  ClientHeight = 330
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poScreenCenter
  object gbMain: TGroupBox
    Left = 8
    Top = 8
    Width = 200
    Height = 280
    Caption = 'Main Spectrum'
    object labZelLEDSpin55: TLabel
      Left = 10
      Top = 26
      Caption = 'Low OL Point'
    end
    object ZelLEDSpin55: TZelLEDSpin
      Tag = 99
      Left = 110
      Top = 20
      MinValue = 1
      MaxValue = 99
      Value = 50
      NumDigits = 2
      OnChange = ZelLEDSpin55Change
    end
    object labZelLEDSpin1: TLabel
      Left = 10
      Top = 60
      Caption = 'High OL Point'
    end
    object ZelLEDSpin1: TZelLEDSpin
      Tag = 99
      Left = 110
      Top = 54
      MinValue = 1
      MaxValue = 99
      Value = 85
      NumDigits = 2
      OnChange = ZelLEDSpin1Change
    end
    object labZelColorButton1: TLabel
      Left = 10
      Top = 94
      Caption = 'Base Color'
    end
    object ZelColorButton1: TZelColorButton
      Left = 110
      Top = 88
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton1Change
    end
    object labZelColorButton2: TLabel
      Left = 10
      Top = 126
      Caption = 'Low OL Color'
    end
    object ZelColorButton2: TZelColorButton
      Left = 110
      Top = 120
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton2Change
    end
    object labZelColorButton3: TLabel
      Left = 10
      Top = 158
      Caption = 'High OL Color'
    end
    object ZelColorButton3: TZelColorButton
      Left = 110
      Top = 152
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clRed
      OnChange = ZelColorButton3Change
    end
    object labZelColorButton5: TLabel
      Left = 10
      Top = 190
      Caption = 'Scale Text'
    end
    object ZelColorButton5: TZelColorButton
      Left = 110
      Top = 184
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton5Change
    end
    object labZelColorButton4: TLabel
      Left = 10
      Top = 222
      Caption = 'Grid Color'
    end
    object ZelColorButton4: TZelColorButton
      Left = 110
      Top = 216
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clGray
      OnChange = ZelColorButton4Change
    end
  end
  object gbBack: TGroupBox
    Left = 212
    Top = 8
    Width = 200
    Height = 280
    Caption = 'Background Spectrum'
    object labZelLEDSpin5: TLabel
      Left = 10
      Top = 26
      Caption = 'Low OL Point'
    end
    object ZelLEDSpin5: TZelLEDSpin
      Tag = 99
      Left = 110
      Top = 20
      MinValue = 1
      MaxValue = 99
      Value = 50
      NumDigits = 2
      OnChange = ZelLEDSpin5Change
    end
    object labZelLEDSpin6: TLabel
      Left = 10
      Top = 60
      Caption = 'High OL Point'
    end
    object ZelLEDSpin6: TZelLEDSpin
      Tag = 99
      Left = 110
      Top = 54
      MinValue = 1
      MaxValue = 99
      Value = 85
      NumDigits = 2
      OnChange = ZelLEDSpin6Change
    end
    object labZelColorButton6: TLabel
      Left = 10
      Top = 94
      Caption = 'Base Color'
    end
    object ZelColorButton6: TZelColorButton
      Left = 110
      Top = 88
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton6Change
    end
    object labZelColorButton7: TLabel
      Left = 10
      Top = 126
      Caption = 'Low OL Color'
    end
    object ZelColorButton7: TZelColorButton
      Left = 110
      Top = 120
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton7Change
    end
    object labZelColorButton8: TLabel
      Left = 10
      Top = 158
      Caption = 'High OL Color'
    end
    object ZelColorButton8: TZelColorButton
      Left = 110
      Top = 152
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clRed
      OnChange = ZelColorButton8Change
    end
    object labZelColorButton10: TLabel
      Left = 10
      Top = 190
      Caption = 'Scale Text'
    end
    object ZelColorButton10: TZelColorButton
      Left = 110
      Top = 184
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clAqua
      OnChange = ZelColorButton10Change
    end
    object labZelColorButton9: TLabel
      Left = 10
      Top = 222
      Caption = 'Grid Color'
    end
    object ZelColorButton9: TZelColorButton
      Left = 110
      Top = 216
      Width = 80
      Height = 24
      ButtonCaption = '&Other...'
      Value = clGray
      OnChange = ZelColorButton9Change
    end
  end
  object btnDone: TButton
    Left = 170
    Top = 296
    Width = 80
    Height = 25
    Caption = 'Done'
    OnClick = btnDoneClick
  end
end
